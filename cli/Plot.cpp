/*
 * Builds the plot command's SVG picture of a waveform file and writes it out. RunPlot loads the
 * input, and PlotSvg reads the file's findings at the given rate. Trace turns its lines into
 * PlotTraces sized by lines times loops, and SvgPlot draws both. The output path is worked out and
 * the file opened only once the whole picture has been built.
 */
#include "Plot.h"

#include "waveforms/Check.h"
#include "Console.h"
#include "ExitStatus.h"
#include "waveforms/InputFile.h"
#include "waveforms/OutputFile.h"
#include "SvgPlot.h"
#include "playback/LineParser.h"
#include "playback/WaveformFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

// Each line's values, once, as the frame of every loop it plays in. The
// board receives nothing from a line too long for a frame on: playback stops there.
PlotTraces Trace(const WaveformFile &file, const CheckResult &findings, int loops)
{
    const uint64_t lines = file.LineCount();
    PlotTraces traces(lines * static_cast<uint64_t>(loops), PlotColumns);
    const Findings &tooLong = findings.Of(FindingKind::TooLong);
    // Finding lines count from 1, so a too-long line at 40 gives a stop of 39 and frames 0 to 38
    // are traced. With such a line only the first loop holds values, and the later loops stay
    // empty.
    const uint64_t stop = tooLong.listed.empty() ? lines : tooLong.listed.front().line - 1;
    const int playedLoops = stop < lines ? 1 : loops;
    uint16_t values[PlottedDacs];
    for (uint64_t n = 0; n < stop; ++n) {
        const size_t count = ParseLine(file.Line(n), values, PlottedDacs);
        for (int loop = 0; loop < playedLoops; ++loop)
            traces.Add(static_cast<uint64_t>(loop) * lines + n, values, count);
    }
    return traces;
}

}

std::string PlotSvg(const WaveformFile &file, int rateKhz, int loops)
{
    if (file.LineCount() == 0)
        file.Line(0);  // throws the engine's own message: the file has no lines
    const CheckResult findings = ReadFindings(file, rateKhz);
    const PlotTraces traces = Trace(file, findings, loops);
    return SvgPlot({findings, traces, loops});
}

std::string DefaultPlotOutput(const std::string &file)
{
    if (IsStandardInput(file))
        return StandardOutputArgument;
#ifdef _WIN32
    // Besides both slashes, a colon ends a drive prefix, so C:run.txt gives run.svg.
    const size_t folder = file.find_last_of("/\\:");
#else
    const size_t folder = file.rfind('/');
#endif
    std::string name = folder == std::string::npos ? file : file.substr(folder + 1);
    const size_t dot = name.rfind('.');
    // The dot > 0 test keeps a name that starts with its only dot whole, so .wave gives .wave.svg,
    // while data/run.2.txt gives run.2.svg.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name + ".svg";
}

int RunPlot(const PlotOptions &options)
{
    std::string svg;
    try {
        svg = PlotSvg(LoadInput(options.file), options.rateKhz, options.loops);
    } catch (const std::exception &error) {
        Tell(error.what());
        return ExitFailed;
    }
    // Reached only after PlotSvg has succeeded, so a file that fails to load or check leaves no
    // output behind.
    const std::string path = options.output.empty() ? DefaultPlotOutput(options.file) : options.output;
    try {
        OutputFile output(path, true);
        output.Write(svg);
        output.Commit();
    } catch (const std::exception &error) {
        Tell(error.what());
        return ExitFailed;
    }
    return ExitDone;
}
