// Waveform files written for the benchmarks: eight channels of a sine a
// quarter turn apart in decimal, as the example files hold them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// One 8-value line of the sine, `line` of `period` lines.
std::string SineLine(uint64_t line, uint64_t period);

// Writes `lines` lines (one period of the sine, LF line ends) to `path`.
void WriteSineFile(const std::string &path, uint64_t lines);

// Writes at least `bytes` bytes of sine lines to `path` and returns the
// number of lines written.
uint64_t WriteSineFileOfSize(const std::string &path, uint64_t bytes);

// A fresh directory for the benchmark's files, under TMPDIR or /tmp (on
// Windows the user's temporary folder), removed with everything in it when
// this goes, also after an error.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    // A path for `name` inside it.
    std::string File(const std::string &name) const
    {
        return path_ + static_cast<char>(std::filesystem::path::preferred_separator) + name;
    }

private:
    std::string path_;
};
