// The help's layout: each description wrapped at word boundaries to the
// terminal's width, and a positional that takes several values shown as
// WAVE [WAVE ...].
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// The width help text wraps at: the terminal's, when standard output is
// one, else 80.
size_t HelpWidth();

// `text` broken into lines of at most `width` columns at its spaces, each
// line after the first starting with `indent` spaces, as the first is
// taken to start at that column too. A word longer than a line keeps a
// line of its own, whole. The text's own line breaks stay.
std::string WrapWords(std::string_view text, size_t width, size_t indent);

class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(size_t width) : width_(width) {}

    std::string make_option(const CLI::Option *option, bool isPositional) const override;
    std::string make_subcommand(const CLI::App *command) const override;
    std::string make_description(const CLI::App *app) const override;
    std::string make_option_usage(const CLI::Option *option) const override;

private:
    // "  NAME" in the left column, its description wrapped beside it.
    std::string Entry(const std::string &name, const std::string &description) const;
    size_t TextWidth() const;

    size_t width_;
};
