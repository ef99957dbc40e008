/*
 * Builds a text's expected reading in two passes: each line is parsed into a buffer of
 * MostValuesPerLine values and its count kept, then every line is padded with zeros to the widest
 * count and appended to one flat array, line after line.
 */
#include "PlayerReading.h"

#include "playback/LineParser.h"
#include "playback/Playback.h"
#include "playback/WaveformFile.h"

#include <algorithm>

ReadValues AsThePlayerReads(const std::string &text)
{
    const WaveformFile file = WaveformFile::FromText("wave.txt", text);
    std::vector<std::vector<uint16_t>> lines;
    ReadValues read;
    for (uint64_t i = 0; i < file.LineCount(); ++i) {
        std::vector<uint16_t> values(MostValuesPerLine);
        // The count ParseLine returns is clamped to the buffer's size before resizing.
        values.resize(std::min(ParseLine(file.Line(i), values.data(), values.size()), values.size()));
        read.widest = std::max(read.widest, values.size());
        read.counts.push_back(static_cast<uint32_t>(values.size()));
        lines.push_back(values);
    }
    for (std::vector<uint16_t> &line : lines) {
        line.resize(read.widest);
        read.values.insert(read.values.end(), line.begin(), line.end());
    }
    return read;
}
