// What plot draws of each DAC: the value of every frame, or, past two
// frames a pixel, the least and the greatest value of each pixel column's
// frames, as a scope's peak detect does. Either way its size is bounded by
// the picture's width, not by the file's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

inline constexpr size_t PlottedDacs = 8;

// One DAC's values within one pixel column.
struct ColumnSpan {
    uint16_t low = std::numeric_limits<uint16_t>::max();
    uint16_t high = 0;
    bool any = false;                 // some frame of the column gave this DAC a value
    std::optional<uint16_t> first;    // the column's first frame's value, if it gave one
    std::optional<uint16_t> last;     // the column's last frame's value, if it gave one
};

class PlotTraces {
public:
    PlotTraces(uint64_t frames, size_t columns);

    uint64_t Frames() const { return frames_; }
    size_t Columns() const { return columns_; }
    // Whether every frame is kept (at most two frames a pixel).
    bool ByFrame() const { return byFrame_; }

    // Frame `frame` (from 0) gives DACs 0 to count - 1 these values; frames
    // may come in any order, each once.
    void Add(uint64_t frame, const uint16_t *values, size_t count);

    // ByFrame: the value frame `frame` gives DAC `dac`, if any.
    std::optional<uint16_t> Value(uint64_t frame, size_t dac) const;
    // Otherwise: what column `column` holds of DAC `dac`.
    const ColumnSpan &Span(size_t column, size_t dac) const { return spans_[column * PlottedDacs + dac]; }
    size_t ColumnOf(uint64_t frame) const { return static_cast<size_t>(frame * columns_ / frames_); }

private:
    uint64_t frames_;
    size_t columns_;
    bool byFrame_;
    // ByFrame: each frame's values and how many DACs it sets.
    std::vector<uint16_t> values_;
    std::vector<uint8_t> counts_;
    // Otherwise: each column's spans, and which frames it has seen first and last.
    std::vector<ColumnSpan> spans_;
    std::vector<uint64_t> firstFrame_, lastFrame_;
};
