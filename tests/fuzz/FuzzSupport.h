// What both fuzz targets need: a file to hand the loader, and a way to stop
// at the first broken rule with a message libFuzzer keeps beside the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Aborts, which libFuzzer reports as a crash and saves the input for.
[[noreturn]] inline void Broken(const std::string &rule)
{
    std::fprintf(stderr, "broken: %s\n", rule.c_str());
    std::abort();
}

// `rule` makes the message, only when it is needed: the happy path stays fast.
template <typename Rule> void Check(bool holds, Rule &&rule)
{
    if (!holds)
        Broken(rule());
}

// A file of the process's own in the temporary directory, rewritten with
// each input; removed when the process ends normally.
class ScratchFile {
public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    void Write(std::string_view bytes);
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};
