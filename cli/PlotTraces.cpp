/*
 * Collects what the plot draws of each DAC in one of two layouts, fixed at construction. While
 * there are at most two frames per column, every frame's values are kept; past that, each column
 * keeps per-DAC spans. With 1000 columns, 2000 frames keep every frame and 2001 switch to spans.
 * Add fills whichever layout was chosen; Value and Span read them back.
 */
#include "PlotTraces.h"

#include <algorithm>

PlotTraces::PlotTraces(uint64_t frames, size_t columns)
    : frames_(frames), columns_(columns), byFrame_(frames <= 2 * static_cast<uint64_t>(columns))
{
    if (byFrame_) {
        values_.assign(static_cast<size_t>(frames) * PlottedDacs, 0);
        counts_.assign(static_cast<size_t>(frames), 0);
    } else {
        spans_.assign(columns * PlottedDacs, {});
        // The first frame starts at the largest value and the last at 0, so a column's first Add
        // counts as both its first and its last frame.
        firstFrame_.assign(columns, std::numeric_limits<uint64_t>::max());
        lastFrame_.assign(columns, 0);
    }
}

void PlotTraces::Add(uint64_t frame, const uint16_t *values, size_t count)
{
    // Clipped so the copy stays within a frame's eight slots and the count fits a byte.
    count = std::min(count, PlottedDacs);
    if (byFrame_) {
        std::copy_n(values, count, values_.begin() + static_cast<ptrdiff_t>(frame * PlottedDacs));
        counts_[static_cast<size_t>(frame)] = static_cast<uint8_t>(count);
        return;
    }
    const size_t column = ColumnOf(frame);
    ColumnSpan *spans = &spans_[column * PlottedDacs];
    // Frames may arrive in any order, so first and last are found by comparison, not by arrival.
    const bool first = frame < firstFrame_[column];
    const bool last = frame >= lastFrame_[column];
    if (first)
        firstFrame_[column] = frame;
    if (last)
        lastFrame_[column] = frame;
    for (size_t dac = 0; dac < PlottedDacs; ++dac) {
        ColumnSpan &span = spans[dac];
        const bool given = dac < count;
        if (given) {
            span.low = std::min(span.low, values[dac]);
            span.high = std::max(span.high, values[dac]);
            span.any = true;
        }
        // A frame that sets fewer DACs leaves first or last empty for the rest, and the peak path
        // then draws no join across that column edge.
        const std::optional<uint16_t> value = given ? std::optional<uint16_t>(values[dac]) : std::nullopt;
        if (first)
            span.first = value;
        if (last)
            span.last = value;
    }
}

std::optional<uint16_t> PlotTraces::Value(uint64_t frame, size_t dac) const
{
    // This is only for the by-frame layout, where counts_ has one entry per frame.
    const auto index = static_cast<size_t>(frame);
    if (dac >= counts_[index])
        return std::nullopt;
    return values_[index * PlottedDacs + dac];
}
