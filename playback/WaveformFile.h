// A waveform data file, read into memory in full: one buffer holding its
// text and, for each line, where that line ends. Later changes to the file
// do not affect a loaded copy.
#pragma once

#include "LineEnds.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `bytes` as a size of type `Size`, the type a build allocates with
// (size_t), or nothing when it does not fit: a 32-bit build cannot hold a
// file of 4 GiB or more.
template <typename Size> std::optional<Size> AddressableSize(uint64_t bytes)
{
    if (bytes > std::numeric_limits<Size>::max())
        return std::nullopt;
    return static_cast<Size>(bytes);
}

class WaveformFile {
public:
    // Reads the file in one go. CR LF, a lone CR and a lone LF each end a
    // line; the last line needs no line end; a NUL ends the text. Throws
    // std::runtime_error naming the file and the reason when the file cannot
    // be opened or read or does not fit in memory.
    static WaveformFile Load(const std::string &fileName);

    // Reads `stream` (opened in binary mode) to its end, under the name
    // `name`, with the same rules and messages as Load: for standard input,
    // whose size is not known before it ends.
    static WaveformFile ReadStream(const std::string &name, std::FILE *stream);

    // A copy of `text` under the name `name`, read by the same rules: for
    // frames a program has in memory, played as the file they make.
    static WaveformFile FromText(const std::string &name, std::string_view text);

    const std::string &FileName() const { return fileName_; }
    uint64_t LineCount() const { return lineEnds_.size(); }

    // The text of line `index` (from 0), without its line end. Throws
    // std::out_of_range, naming the file, past the last line.
    std::string_view Line(uint64_t index) const
    {
        if (index >= lineEnds_.size())
            ThrowNoSuchLine(index);
        const uint64_t start = index == 0 ? 0 : NextLineStart(lineEnds_[index - 1]);
        return {text_.get() + start, static_cast<size_t>(lineEnds_[index] - start)};
    }

private:
    WaveformFile() = default;

    // Ends the text at its first NUL, within the `read` bytes read, and finds the line ends.
    void Finish(uint64_t read, uint64_t size);
    void FindLineEnds();
    [[noreturn]] void ThrowNoSuchLine(uint64_t index) const;

    // Where the line after the line end at `end` starts.
    uint64_t NextLineStart(uint64_t end) const { return ::NextLineStart(text_.get(), textSize_, end); }

    std::string fileName_;
    std::unique_ptr<char[]> text_;
    uint64_t textSize_ = 0;           // up to the first NUL
    std::vector<uint64_t> lineEnds_;  // offset of each line's end (its CR or LF, or the text's end)
};
