// The SVG picture plot writes: the eight DACs as stacked traces against
// time, each with its axis in codes, and check's findings marked on the
// time axis, each with its line and reason in a <title>.
#pragma once

#include "waveforms/Check.h"
#include "PlotTraces.h"

#include <string>

// The traces' width in pixels: one column each.
inline constexpr size_t PlotColumns = 1080;

struct PlotPicture {
    const CheckResult &findings;  // of the file; its name, lines and rate
    const PlotTraces &traces;
    int loops = 1;
};

std::string SvgPlot(const PlotPicture &picture);

// `text` for XML: markup characters escaped, and what XML cannot hold (bytes
// that are not UTF-8, control characters) shown as U+FFFD.
std::string XmlText(const std::string &text);
