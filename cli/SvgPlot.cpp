/*
 * Renders a PlotPicture as one SVG document string. It draws a heading, one band per DAC with its
 * value axis, and each DAC's trace, either as steps frame by frame or as per-column low-to-high
 * strokes. Then come a time axis, a strip of finding marks and a legend. Below works out once
 * where everything under the bands goes, from which kinds of finding the file has. XmlText escapes
 * every piece of text and replaces malformed UTF-8 and most control bytes with one fixed sequence.
 */
#include "SvgPlot.h"

#include "waveforms/CheckReport.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

// The picture's layout, in pixels.
constexpr double Width = 1200;
constexpr double Left = 90;                       // traces start here
constexpr double Top = 44;                        // below the heading
constexpr double BandHeight = 64;                 // one DAC's trace
constexpr double BandGap = 18;                    // between traces, for the DAC's name
// 44 + 8 × (64 + 18) + 6 = 706, so the strip begins 6 pixels below the last band.
constexpr double MarksTop = Top + PlottedDacs * (BandHeight + BandGap) + 6;  // the findings' strip
constexpr double MarkRow = 8;                     // one row of marks a kind of finding
constexpr double LegendRow = 16;
// The greatest 16-bit code, drawn at the top of a band; code 0 lies at its bottom.
constexpr double TopCode = 65535;

// Indexed by FindingKind's value, so the order must follow that enumeration.
constexpr std::array<const char *, FindingKinds> KindColours = {
    "#d62728",  // not a number: red
    "#ff7f0e",  // text after a number: orange
    "#8c564b",  // beyond 32 bits: brown
    "#9467bd",  // the end marker: purple
    "#17a2b8",  // ignored text: teal
    "#e377c2",  // too long: pink
    "#7f7f7f",  // empty line: grey
};
constexpr const char *TraceColour = "#1f4e79";

// A number as SVG takes it, with `decimals` digits after the point; the
// same digits from every system's library.
std::string Number(double value, int decimals = 1)
{
    char text[64];
    // to_chars ignores the locale, so a decimal comma never reaches the SVG.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string shown(text, written.ptr);
    // A small negative value such as -0.04 rounds to -0.0 and is shown as 0.0.
    if (shown == "-0.0" || shown == "-0")
        shown.erase(0, 1);
    return shown;
}

// Where the time axis and what follows it lie: below a strip with one row
// for each kind of finding the file has.
struct Below {
    std::array<int, FindingKinds> row{};  // each kind's row, -1 for a kind not found
    double axisY = MarksTop;
    double tickLabels = 0;
    double legendTop = 0;

    explicit Below(const CheckResult &file)
    {
        int rows = 0;
        // Rows go only to kinds with findings, in kind order. With kinds 0 and 5 found, they take
        // rows 0 and 1, the axis lies at 706 + 16 + 2 = 724, tick labels at 741 and the legend at
        // 775.
        for (size_t k = 0; k < FindingKinds; ++k)
            row[k] = file.findings[k].count > 0 ? rows++ : -1;
        axisY = MarksTop + rows * MarkRow + (rows > 0 ? 2 : 0);
        tickLabels = axisY + 17;
        legendTop = tickLabels + 34;
    }
};

// The gap above each band holds its name, so DAC 0's band begins at 44 + 18 = 62.
double BandTop(size_t dac) { return Top + static_cast<double>(dac) * (BandHeight + BandGap) + BandGap; }

// Code 65535 maps to the band's top and 0 to its bottom, 64 pixels lower.
double CodeY(size_t dac, double code) { return BandTop(dac) + (TopCode - code) / TopCode * BandHeight; }

// The left edge of frame `frame`.
double FrameX(const PlotTraces &traces, double frame)
{
    // Each trace column is one pixel wide, so frame Frames() lands on Left + Columns(), the right
    // edge.
    return Left + frame * static_cast<double>(traces.Columns()) / static_cast<double>(traces.Frames());
}

// Frame by frame: the board holds each value until the next frame, so the
// trace steps; a frame without a value leaves a gap.
std::string StepPath(const PlotTraces &traces, size_t dac)
{
    std::string path;
    bool drawing = false;
    for (uint64_t frame = 0; frame < traces.Frames(); ++frame) {
        const std::optional<uint16_t> value = traces.Value(frame, dac);
        const std::string x = Number(FrameX(traces, static_cast<double>(frame)));
        if (value) {
            const std::string y = Number(CodeY(dac, *value));
            // V after H draws the jump at the frame's left edge, holding the previous value up to
            // it; a value after a gap starts a new subpath with M.
            path += drawing ? "H" + x + "V" + y : "M" + x + "," + y;
        } else if (drawing) {
            // The previous value is held to this frame's edge, where the gap begins.
            path += "H" + x;
        }
        drawing = value.has_value();
    }
    if (drawing)
        path += "H" + Number(FrameX(traces, static_cast<double>(traces.Frames())));
    return path;
}

// Past two frames a pixel: a stroke from the least to the greatest value of
// each column, joined to the column before where the trace goes on.
std::string PeakPath(const PlotTraces &traces, size_t dac)
{
    std::string path;
    for (size_t column = 0; column < traces.Columns(); ++column) {
        const ColumnSpan &span = traces.Span(column, dac);
        if (!span.any)
            continue;
        double low = span.low, high = span.high;
        // When this column's first frame and the previous column's last frame both have values,
        // the stroke stretches to that last value. A change across the column boundary then shows
        // as a connected line.
        if (column > 0 && span.first) {
            const ColumnSpan &before = traces.Span(column - 1, dac);
            if (before.last) {
                low = std::min(low, static_cast<double>(*before.last));
                high = std::max(high, static_cast<double>(*before.last));
            }
        }
        double top = CodeY(dac, high), bottom = CodeY(dac, low);
        if (bottom - top < 1) {  // at least a pixel, or a flat stretch would not show
            const double middle = (top + bottom) / 2;
            top = middle - 0.5;
            bottom = middle + 0.5;
        }
        // The stroke is drawn at the column's middle (+0.5), so a 1-pixel stroke covers one pixel
        // instead of straddling two.
        path += "M" + Number(Left + static_cast<double>(column) + 0.5) + "," + Number(top) + "V" + Number(bottom);
    }
    return path;
}

std::string Text(double x, double y, const std::string &text, const char *extra = "")
{
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\"" + extra + ">" + XmlText(text) + "</text>\n";
}

std::string DacAxis(size_t dac)
{
    const double top = BandTop(dac);
    std::string svg = "<g class=\"axis\">\n";
    svg += Text(Left, top - 5, "DAC " + std::to_string(dac), " font-weight=\"bold\"");
    svg += "<rect x=\"" + Number(Left) + "\" y=\"" + Number(top) + "\" width=\"" + Number(PlotColumns) +
           "\" height=\"" + Number(BandHeight) + "\" fill=\"#f7f9fb\" stroke=\"#c8d0d8\"/>\n";
    for (const int code : {0, 32768, 65535}) {
        const double y = CodeY(dac, code);
        svg += "<path d=\"M" + Number(Left - 4) + "," + Number(y) + "H" + Number(Left) + "\" stroke=\"#555\"/>\n";
        svg += Text(Left - 7, y + 3.5, std::to_string(code), " text-anchor=\"end\"");
    }
    return svg + "</g>\n";
}

// A step of 1, 2 or 5 times a power of ten that gives about ten ticks.
double TickStep(double span)
{
    // The factor is the smallest of 1, 2 and 5 that is not below a tenth of the span. For 37 ms,
    // rough is 3.7, power is 1 and the step is 5; a rough of 7 needs 10.
    const double rough = span / 10;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    return 10 * power;
}

std::string TimeAxis(const CheckResult &file, const PlotTraces &traces, const Below &below)
{
    // Frames divided by kilohertz give milliseconds: 2000 frames at 10 kHz span 200 ms.
    const double milliseconds = static_cast<double>(traces.Frames()) / file.rateKhz;
    const double step = TickStep(milliseconds);
    // A step of 0.05 has floor(log10) of -2, so it gets two decimals, and steps of 1 or more get
    // none. The 1e-9 keeps an exact power such as 0.1 from dropping a decade through rounding.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    std::string svg = "<g class=\"time-axis\">\n";
    svg += "<path d=\"M" + Number(Left) + "," + Number(below.axisY) + "H" + Number(Left + PlotColumns) +
           "\" stroke=\"#555\"/>\n";
    // The tolerance keeps the tick at the end when rounding leaves i × step a hair above the span.
    for (int i = 0; i * step <= milliseconds * (1 + 1e-9); ++i) {
        const double x = Left + i * step / milliseconds * PlotColumns;
        svg += "<path d=\"M" + Number(x) + "," + Number(below.axisY) + "v5\" stroke=\"#555\"/>\n";
        svg += Text(x, below.tickLabels, Number(i * step, decimals), " text-anchor=\"middle\"");
    }
    svg += Text(Left + PlotColumns / 2, below.tickLabels + 16, "time (ms)", " text-anchor=\"middle\"");
    return svg + "</g>\n";
}

// Each listed finding: a mark in its kind's colour and row on the strip
// above the time axis, at its line in every loop drawn, with a faint line
// through the traces at its first.
std::string FindingMarks(const PlotPicture &picture, const Below &below)
{
    const CheckResult &file = picture.findings;
    std::string svg;
    for (size_t k = 0; k < FindingKinds; ++k) {
        const auto kind = static_cast<FindingKind>(k);
        const double y = MarksTop + below.row[k] * MarkRow + 1;
        for (const Finding &finding : file.findings[k].listed) {
            std::string marks;
            double firstX = 0;
            for (int loop = 0; loop < picture.loops; ++loop) {
                // Loop l's copy of line n lies at frame l × lines + n - 1, as Trace lays them out.
                // The + 0.5 puts the mark in that frame's middle.
                const double frame = static_cast<double>(loop) * static_cast<double>(file.lines) +
                                     static_cast<double>(finding.line - 1) + 0.5;
                const double x = FrameX(picture.traces, frame);
                if (loop == 0)
                    firstX = x;
                marks += "M" + Number(x) + "," + Number(y) + "v" + Number(MarkRow - 2);
            }
            // The title gives the kind's heading and the finding's line text, and the data
            // attributes name the kind and the line.
            svg += "<g class=\"finding\" data-kind=\"" + std::string(FindingKey(kind)) + "\" data-line=\"" +
                   std::to_string(finding.line) + "\" stroke=\"" + KindColours[k] + "\"><title>" +
                   XmlText(std::string(FindingHeading(kind)) + "\n" + FindingLine(kind, finding)) + "</title>";
            svg += "<path stroke-width=\"3\" d=\"" + marks + "\"/>";
            // The dashed line runs from the top of DAC 0's band down to the strip, and only at the
            // first loop's mark.
            svg += "<path stroke-opacity=\"0.35\" stroke-dasharray=\"2,2\" d=\"M" + Number(firstX) + "," +
                   Number(Top + BandGap) + "V" + Number(MarksTop) + "\"/></g>\n";
        }
    }
    return svg;
}

std::string Legend(const CheckResult &file, const Below &below, double &bottom)
{
    std::string svg = "<g class=\"legend\">\n";
    double y = below.legendTop;
    for (size_t k = 0; k < FindingKinds; ++k) {
        const Findings &findings = file.findings[k];
        if (findings.count == 0)
            continue;
        std::string words = std::string(FindingHeading(static_cast<FindingKind>(k))) + ": " +
                            std::to_string(findings.count);
        // Only listed findings get marks, so the legend says how many of the count are marked.
        if (findings.count > findings.listed.size())
            words += " (the first " + std::to_string(findings.listed.size()) + " marked)";
        svg += "<rect x=\"" + Number(Left) + "\" y=\"" + Number(y - 9) + "\" width=\"10\" height=\"10\" fill=\"" +
               KindColours[k] + "\"/>\n";
        svg += Text(Left + 16, y, words);
        y += LegendRow;
    }
    // When no kind was found, y is still at its start, so one line says that instead and the
    // legend is never empty.
    if (y == below.legendTop) {
        svg += Text(Left, y, "Every frame plays as it reads.");
        y += LegendRow;
    }
    bottom = y;
    return svg + "</g>\n";
}

std::string Heading(const PlotPicture &picture)
{
    const CheckResult &file = picture.findings;
    // 25 lines at 10 kHz make 2.5 ms, shown with three decimals as 2.500 because it is under 10.
    const double loopMs = static_cast<double>(file.lines) / file.rateKhz;
    std::string text = file.file + ": " + std::to_string(file.lines) + (file.lines == 1 ? " line" : " lines") +
                       ", one loop " + Number(loopMs, loopMs < 10 ? 3 : 1) + " ms at " +
                       std::to_string(file.rateKhz) + " kHz";
    if (picture.loops > 1)
        text += ", " + std::to_string(picture.loops) + " loops shown";
    if (!picture.traces.ByFrame())
        text += "; each pixel column shows the least and the greatest value of its frames";
    return Text(Left, 22, text, " font-size=\"14\"");
}

void AppendReplacement(std::string &out) { out += "\xEF\xBF\xBD"; }

// The length of the UTF-8 sequence at text[i], or 0 if there is none.
size_t Utf8Length(const std::string &text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t point = 0;
    // Leads 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms; 0xE0
    // and 0xF0 overlongs are caught after decoding.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t j = 1; j < length; ++j) {
        const auto next = static_cast<unsigned char>(text[i + j]);
        if ((next & 0xC0) != 0x80)
            return 0;
        point = point << 6 | (next & 0x3F);
    }
    // E0 80 80 decodes to 0 and is rejected as overlong. Surrogates, points past 10FFFF, FFFE and
    // FFFF are rejected too, while C3 A9 passes with length 2.
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool invalid = point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) || point == 0xFFFE || point == 0xFFFF;
    return overlong || invalid ? 0 : length;
}

}

std::string XmlText(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8Length(text, i);
            // Only the bad lead byte is replaced, and scanning resumes at the next byte, so a
            // valid sequence after it survives.
            if (length == 0) {
                AppendReplacement(out);
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Newline and tab pass through; every other control byte and DEL is replaced.
        case '\n': case '\t': out += static_cast<char>(c); break;
        default:
            if (c < 0x20 || c == 0x7F)
                AppendReplacement(out);
            else
                out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string SvgPlot(const PlotPicture &picture)
{
    const Below below(picture.findings);
    double bottom = 0;
    // The legend is built first because its bottom, plus a 12-pixel margin, sets the picture's
    // height.
    const std::string legend = Legend(picture.findings, below, bottom);
    const std::string height = Number(bottom + 12, 0);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Width, 0) + "\" height=\"" + height +
                      "\" viewBox=\"0 0 " + Number(Width, 0) + " " + height +
                      "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"11\">\n";
    svg += "<title>" + XmlText(picture.findings.file) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += Heading(picture);
    for (size_t dac = 0; dac < PlottedDacs; ++dac)
        svg += DacAxis(dac);
    for (size_t dac = 0; dac < PlottedDacs; ++dac) {
        const std::string path = picture.traces.ByFrame() ? StepPath(picture.traces, dac) : PeakPath(picture.traces, dac);
        svg += "<path id=\"dac-" + std::to_string(dac) + "\" class=\"trace\" fill=\"none\" stroke=\"" + TraceColour +
               "\" stroke-width=\"1.2\" d=\"" + path + "\"/>\n";
    }
    svg += TimeAxis(picture.findings, picture.traces, below);
    svg += FindingMarks(picture, below);
    svg += legend;
    return svg + "</svg>\n";
}
