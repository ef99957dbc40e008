/*
 * Lays out CLI11's help. HelpWidth measures the terminal and WrapWords breaks text at spaces to a
 * width. The overrides send every option and subcommand through Entry, which pads the name to the
 * column width and wraps the description beside it. The terminal's last column is left unused, and
 * a description always gets at least 20 columns.
 */
#include "HelpFormatter.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t WidthWithoutTerminal = 80;
// The fewest columns a description is given, however narrow the terminal.
constexpr size_t NarrowestText = 20;

}

size_t HelpWidth()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &console))
        return static_cast<size_t>(console.srWindow.Right - console.srWindow.Left + 1);
#else
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    // This fallback is used when standard output is not a terminal, the query fails, or the
    // terminal reports 0 columns.
    return WidthWithoutTerminal;
}

std::string WrapWords(std::string_view text, size_t width, size_t indent)
{
    std::string wrapped;
    size_t column = indent;
    bool lineEmpty = true;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n') {
            wrapped += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
            ++at;
            continue;
        }
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // A word starts a new line only when the current line already holds a word, so a word
        // wider than the line stays whole on a line of its own. For example, with width 10, column
        // 6 and the word "abcd", 6 + 1 + 4 = 11 > 10, so the word wraps.
        if (!lineEmpty && column + 1 + word.size() > width) {
            wrapped += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            wrapped += ' ';
            ++column;
        }
        wrapped += word;
        column += word.size();
        lineEmpty = false;
        at = end;
    }
    return wrapped;
}

size_t HelpFormatter::TextWidth() const
{
    // A terminal that is written to its last column may break the line
    // there itself: that column is left free.
    return width_ > 0 ? width_ - 1 : 0;
}

std::string HelpFormatter::Entry(const std::string &name, const std::string &description) const
{
    const size_t column = get_column_width();
    std::string entry = "  " + name;
    if (!description.empty()) {
        // If the name reaches the column, the description starts on the next line, indented to the
        // column; otherwise the name is padded out to the column. For example, a 12-character
        // entry with a column of 30 is followed by 18 spaces.
        entry += entry.size() >= column ? '\n' + std::string(column, ' ') : std::string(column - entry.size(), ' ');
        entry += WrapWords(description, std::max(TextWidth(), column + NarrowestText), column);
    }
    return entry + '\n';
}

std::string HelpFormatter::make_option(const CLI::Option *option, bool isPositional) const
{
    return Entry(make_option_name(option, isPositional) + make_option_opts(option), make_option_desc(option));
}

std::string HelpFormatter::make_subcommand(const CLI::App *command) const
{
    return Entry(command->get_display_name(true), command->get_description());
}

std::string HelpFormatter::make_description(const CLI::App *app) const
{
    std::string description = CLI::Formatter::make_description(app);
    if (description.empty())
        return description;
    description.pop_back();  // its line's end
    // The wrap width never drops below 20 columns, even on a very narrow terminal.
    return WrapWords(description, std::max(TextWidth(), NarrowestText), 0) + '\n';
}

std::string HelpFormatter::make_option_usage(const CLI::Option *option) const
{
    const std::string name = make_option_name(option, true);
    // A positional that expects more than one value is shown as NAME [NAME ...], and it is put in
    // brackets when it is optional.
    const std::string usage = option->get_expected_max() > 1 ? name + " [" + name + " ...]" : name;
    return option->get_required() ? usage : '[' + usage + ']';
}
