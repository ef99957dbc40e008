// A waveform file's values as tarvex_read hands them out: a row a line, as
// wide as the widest line, each line's values followed by zeros, and each
// line's count of values.
#pragma once

#include "ResultMemory.h"
#include "playback/WaveformFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

class FileValues {
public:
    // Parses each line of `file` once, with the player's parser, straight
    // into its row. Throws CallError (TARVEX_ERROR_FILE, naming `path` and
    // the line) at the first line of more values than the player plays.
    FileValues(const WaveformFile &file, const std::string &path);

    uint64_t Lines() const { return lines_; }
    size_t Widest() const { return widest_; }
    // The caller's from now on: null when no line yields a value, or when
    // the file has no lines.
    uint16_t *ReleaseValues() { return values_.Release(); }
    uint32_t *ReleaseCounts() { return counts_.Release(); }

private:
    uint16_t *Row(uint64_t line, size_t width) const { return values_.Get() + line * width; }
    // Rows [0, filled) moved from `from` values apart to `to` apart, the
    // columns added zero.
    void Widen(uint64_t filled, size_t from, size_t to);
    // Every row cut from `from` values to the widest line's.
    void Narrow(size_t from);

    ResultArray<uint16_t> values_{0, 0};
    ResultArray<uint32_t> counts_;
    uint64_t lines_ = 0;
    size_t widest_ = 0;
};
