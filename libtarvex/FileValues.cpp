#include "FileValues.h"

#include "playback/LineParser.h"
#include "playback/Playback.h"

#include <algorithm>
#include <cstring>

FileValues::FileValues(const WaveformFile &file, const std::string &path)
    : counts_(file.LineCount(), 1), lines_(file.LineCount())
{
    // The rows start as wide as the first line that yields values and
    // double when a line does not fit, so a file whose lines all yield the
    // same number is parsed once and its values never moved; a wider line
    // is parsed again once its row has room.
    size_t width = 0;
    for (uint64_t i = 0; i < lines_; ++i) {
        const std::string_view line = file.Line(i);
        size_t count = ParseLine(line, width ? Row(i, width) : nullptr, width);
        if (count > width) {
            if (count > MostValuesPerLine)
                throw CallError(TARVEX_ERROR_FILE, LineTooLongMessage(file.FileName(), i + 1, count), path, i + 1);
            const size_t wider = std::min(std::max(count, width * 2), MostValuesPerLine);
            Widen(i, width, wider);
            width = wider;
            count = ParseLine(line, Row(i, width), width);
        }
        if (count < width)
            std::fill(Row(i, width) + count, Row(i, width) + width, uint16_t{0});
        counts_.Get()[i] = static_cast<uint32_t>(count);
        widest_ = std::max(widest_, count);
    }
    Narrow(width);
}

void FileValues::Widen(uint64_t filled, size_t from, size_t to)
{
    values_.Resize(lines_, to);
    // From the last row back, so that no row is overwritten before it moves.
    for (uint64_t i = filled; i-- > 0;) {
        std::memmove(Row(i, to), Row(i, from), from * sizeof(uint16_t));
        std::fill(Row(i, to) + from, Row(i, to) + to, uint16_t{0});
    }
}

void FileValues::Narrow(size_t from)
{
    if (widest_ == from)
        return;
    for (uint64_t i = 1; i < lines_; ++i)
        std::memmove(Row(i, widest_), Row(i, from), widest_ * sizeof(uint16_t));
    values_.Resize(lines_, widest_);
}
