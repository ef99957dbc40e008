/*
 * Turns the board's recent frames into point lists, one per channel, and draws them into 32-bit
 * pixels. BuildTraces gives each frame a pixel column by its slot in the ring and feeds each
 * channel through a ColumnReducer, which keeps at most two points per column. DrawTrace joins
 * consecutive points with vertical runs through PixelCanvas::Span, which clips them to the canvas.
 */
#include "ScopeTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// YFor divides by this, so 65535 lands on the plot's top edge and 0 on its bottom edge.
constexpr double FullScale = std::numeric_limits<uint16_t>::max();

// Gathers one channel's values column by column, keeping each column's
// lowest and highest value in the order they came.
class ColumnReducer {
public:
    ColumnReducer(Trace &points, const PlotArea &plot) : points_(points), plot_(plot) {}

    // Columns must arrive in non-decreasing order, because a new column flushes the one before it.
    void Add(int column, std::size_t index, uint16_t value)
    {
        if (column != column_) {
            Flush();
            column_ = column;
            low_ = high_ = value;
            lowIndex_ = highIndex_ = index;
            return;
        }
        if (value < low_) {
            low_ = value;
            lowIndex_ = index;
        }
        if (value > high_) {
            high_ = value;
            highIndex_ = index;
        }
    }

    void Flush()
    {
        if (column_ < 0)
            return;
        const double x = plot_.left + column_ + 0.5;
        // Example: values 5, 9, 2 at indexes 0, 1, 2 give low 2 at index 2 and high 9 at index 1,
        // so 9 is pushed first and then 2.
        const bool lowFirst = lowIndex_ <= highIndex_;
        points_.push_back({x, YFor(plot_, lowFirst ? low_ : high_)});
        if (low_ != high_)
            points_.push_back({x, YFor(plot_, lowFirst ? high_ : low_)});
        column_ = -1;
    }

private:
    Trace &points_;
    PlotArea plot_;
    int column_ = -1;
    uint16_t low_ = 0, high_ = 0;
    std::size_t lowIndex_ = 0, highIndex_ = 0;
};

}  // namespace

Rgb ChannelColour(std::size_t channel)
{
    static constexpr std::array<Rgb, DacCount> colours = {
        0xffd43b, 0x4dd0e1, 0xf06292, 0x81c784, 0xff8a65, 0x9575cd, 0xe0e0e0, 0x64b5f6,
    };
    return colours.at(channel);
}

PlotArea PlotAreaFor(int width, int height, int leftMargin, int otherMargin)
{
    // Each size is clamped to at least 1, so a tiny window never gives YFor or the column count a
    // zero or negative size.
    return PlotArea{static_cast<double>(leftMargin), static_cast<double>(otherMargin),
                    std::max(1.0, static_cast<double>(width - leftMargin - otherMargin)),
                    std::max(1.0, static_cast<double>(height - 2 * otherMargin))};
}

double YFor(const PlotArea &plot, uint16_t value)
{
    return plot.top + (FullScale - value) * plot.height / FullScale;
}

std::array<Trace, DacCount> BuildTraces(const std::vector<TracedFrame> &frames, const PlotArea &plot)
{
    const int columns = std::max(1, static_cast<int>(plot.width));
    // A ring not yet full puts its frames in the last slots. Example: with 1000 slots, 250 frames
    // and 500 columns, firstSlot is 750, so frame 0 goes to column 750*500/1000 = 375 and the last
    // frame to column 499.
    const std::size_t slotCount = std::max(PlayedFrameTrace::Capacity, frames.size());
    const std::size_t firstSlot = slotCount - frames.size();

    std::array<Trace, DacCount> traces;
    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        ColumnReducer reducer(traces[channel], plot);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const int column = static_cast<int>((firstSlot + i) * static_cast<std::size_t>(columns) / slotCount);
            reducer.Add(column, i, frames[i].dacValues[channel]);
        }
        reducer.Flush();
    }
    return traces;
}

void PixelCanvas::Span(int x, int from, int to, uint32_t pixel)
{
    // A span that lies partly outside is cut to the canvas. A span wholly above or below it leaves
    // top past bottom and paints nothing.
    if (x < 0 || x >= width || height <= 0)
        return;
    const int top = std::max(0, std::min(from, to));
    const int bottom = std::min(height - 1, std::max(from, to));
    uint32_t *at = pixels + top * stride + x;
    for (int row = top; row <= bottom; ++row, at += stride)
        *at = pixel;
}

void DrawTrace(PixelCanvas &canvas, const Trace &points, uint32_t pixel)
{
    if (points.empty())
        return;
    auto rowOf = [](double y) { return static_cast<int>(std::lround(y)); };
    int x0 = static_cast<int>(std::floor(points.front().x));
    int y0 = rowOf(points.front().y);
    canvas.Span(x0, y0, y0, pixel);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const int x1 = static_cast<int>(std::floor(points[i].x));
        const int y1 = rowOf(points[i].y);
        // The second point of a column's low/high pair shares that column, so one run joins the
        // two rows.
        if (x1 <= x0) {
            canvas.Span(x1, y0, y1, pixel);
        } else {
            // Each column the segment crosses gets the rows it passes through.
            for (int x = x0 + 1; x <= x1; ++x) {
                // Neighbouring columns share an end row, so the line has no gaps. Example: from
                // (0, 10) to (2, 20), column 1 gets rows 10 to 15 and column 2 gets rows 15 to 20.
                const int from = y0 + (y1 - y0) * (x - 1 - x0) / (x1 - x0);
                const int to = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
                canvas.Span(x, from, to, pixel);
            }
        }
        x0 = x1;
        y0 = y1;
    }
}
