// The simulated board's scope, worked out for whichever toolkit draws it:
// the eight DAC outputs over the stretch of board time that the board's ring
// of played frames holds, full 16-bit range from bottom to top, newest at
// the right edge; the points of each trace, and the trace drawn as pixel
// columns into 32-bit pixels (0xAARRGGBB, as a Qt RGB32 image and a GDI
// 32-bit DIB section both hold them).
#pragma once

#include "device/PlayedFrameTrace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as 0xRRGGBB.
using Rgb = uint32_t;

// The colour of DAC `channel`'s trace; its legend uses the same.
Rgb ChannelColour(std::size_t channel);

// An instrument's display: light text on dark.
namespace DisplayColours {
inline constexpr Rgb Window = 0x1c2026;      // the window's background
inline constexpr Rgb Text = 0xd6dade;
inline constexpr Rgb Highlight = 0x4da0e1;   // the queue's bar
inline constexpr Rgb Scope = 0x101418;       // the scope's background
inline constexpr Rgb GridLine = 0x3c4248;
inline constexpr Rgb AxisText = 0x969ca2;
}  // namespace DisplayColours

// Room for the axis labels on the left of the plot and a little air
// elsewhere, in pixels at 96 DPI.
inline constexpr int ScopeLeftMargin = 48;
inline constexpr int ScopeOtherMargin = 8;

// The values the grid marks with a line and the axis with a label.
inline constexpr std::array<uint16_t, 3> GridValues = {16384, 32768, 49152};
inline constexpr std::array<uint16_t, 5> AxisValues = {0, 16384, 32768, 49152, 65535};

// Where the traces are drawn inside the scope: value 65535 on its top edge,
// 0 on its bottom.
struct PlotArea {
    double left = 0, top = 0, width = 1, height = 1;
    double Right() const { return left + width; }
    double Bottom() const { return top + height; }
};

// The plot inside a scope of `width` by `height` pixels with the margins given.
PlotArea PlotAreaFor(int width, int height, int leftMargin = ScopeLeftMargin, int otherMargin = ScopeOtherMargin);

// The height at which `value` is drawn.
double YFor(const PlotArea &plot, uint16_t value);

struct TracePoint {
    double x = 0, y = 0;
    bool operator==(const TracePoint &) const = default;
};
using Trace = std::vector<TracePoint>;

// Each channel's points, left to right. The ring's slots span the plot's
// width, so the time axis stays put while a ring not yet full fills up; a
// pixel column that holds several frames keeps only its lowest and highest
// value, in the order they came, which draws the same picture with a
// fraction of the points.
std::array<Trace, DacCount> BuildTraces(const std::vector<TracedFrame> &frames, const PlotArea &plot);

// Raw access to 32-bit pixels, `stride` pixels from one row to the next.
struct PixelCanvas {
    uint32_t *pixels = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0, height = 0;

    // One pixel column from row `from` to row `to`, either way round; what
    // lies outside the canvas is left out.
    void Span(int x, int from, int to, uint32_t pixel);
};

// Draws a trace as runs of pixel columns. A busy signal fills whole columns,
// which a general line drawer makes slow; a column run costs one store a
// pixel. `pixel` is stored as it is (0xFFRRGGBB for a Qt RGB32 image).
void DrawTrace(PixelCanvas &canvas, const Trace &points, uint32_t pixel);
