#include "Generate.h"

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "OutputFile.h"
#include "playback/LineParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

constexpr size_t DacsPerLine = 8;
constexpr size_t PieceBytes = 1 << 20;

// One DAC's source of values.
class WaveSource {
public:
    WaveSource(const Wave &wave, uint64_t cycles, uint64_t lines, size_t dac)
        : wave_(wave), cycles_(cycles), lines_(lines), noise_(wave.seed.value_or(dac))
    {
        const double turns = wave.phaseDegrees / 360;
        phase_ = turns - std::floor(turns);
    }

    // The exact value of sample n, before rounding.
    double Exact(uint64_t n)
    {
        switch (wave_.shape) {
        case Shape::Dc:
            return wave_.level;
        case Shape::Noise:
            return NoiseValue(wave_, noise_.Next());
        default: {
            // Whole periods are dropped in integers, so that sample `lines`
            // is sample 0 exactly: the loop's seam.
            double cycle = static_cast<double>(n * cycles_ % lines_) / static_cast<double>(lines_) + phase_;
            if (cycle >= 1)
                cycle -= 1;
            return PeriodicValue(wave_, cycle);
        }
        }
    }

private:
    const Wave &wave_;
    uint64_t cycles_, lines_;
    double phase_ = 0;
    NoiseSource noise_;
};

// The nearest code, clipped to the DAC's range, and never the end marker,
// which would end the line's values: 4999 or 5001, whichever is nearer.
uint16_t Code(double exact, uint64_t &moved)
{
    const auto code = static_cast<uint16_t>(std::clamp<long long>(std::llround(exact), 0, 65535));
    if (code != EndMarker)
        return code;
    ++moved;
    return exact < EndMarker ? EndMarker - 1 : EndMarker + 1;
}

std::vector<Wave> ReadWaves(const std::vector<std::string> &texts)
{
    std::vector<Wave> waves;
    for (const std::string &text : texts)
        waves.push_back(ParseWave(text));
    return waves;
}

}

GeneratedLines GenerateLines(const std::vector<Wave> &waves, const LoopPlan &plan,
                             const std::function<bool(std::string_view)> &write)
{
    std::vector<WaveSource> sources;
    for (size_t d = 0; d < waves.size(); ++d)
        sources.emplace_back(waves[d], plan.cycles[d], plan.lines, d);
    GeneratedLines made{plan.lines, 0};
    std::string piece;
    piece.reserve(PieceBytes + 64);
    char number[8];
    for (uint64_t n = 0; n < plan.lines; ++n) {
        for (size_t d = 0; d < sources.size(); ++d) {
            if (d > 0)
                piece += ',';
            const auto written = std::to_chars(number, number + sizeof number, Code(sources[d].Exact(n), made.endMarkersMoved));
            piece.append(number, written.ptr);
        }
        // The DACs not given are left blank: eight entries a line.
        piece.append(DacsPerLine - sources.size(), ',');
        piece += '\n';
        if (piece.size() >= PieceBytes) {
            if (!write(piece))
                return made;
            piece.clear();
        }
    }
    if (!piece.empty())
        write(piece);
    return made;
}

int RunGenerate(const GenerateOptions &options)
{
    const uint64_t rateHz = static_cast<uint64_t>(options.rateKhz) * 1000;
    std::vector<Wave> waves;
    LoopPlan plan;
    try {
        waves = ReadWaves(options.waves);
        RefuseAboveHalfRate(waves, rateHz);
        plan = options.lines ? LoopOfLines(waves, rateHz, *options.lines) : SmallestLoop(waves, rateHz);
    } catch (const UsageError &error) {
        Tell(error.what());
        return ExitUsage;
    }
    for (const std::string &moved : plan.moved)
        Tell(moved);

    const std::string path = options.output.empty() ? StandardOutputArgument : options.output;
    if (path != StandardOutputArgument && !options.force && OutputFile::Exists(path)) {
        Tell('"' + path + "\" exists already; give --force to overwrite it");
        return ExitFailed;
    }
    // A stop leaves no file behind: the temporary one is removed.
    CatchStopRequests();
    const std::atomic<bool> &stop = StopRequestFlag();
    int status = ExitDone;
    try {
        OutputFile output(path, options.force);
        const GeneratedLines made = GenerateLines(waves, plan, [&](std::string_view piece) {
            output.Write(piece);
            return !stop.load();
        });
        if (stop.load()) {
            Tell(output.IsStandardOutput() ? "stopped" : "stopped; \"" + path + "\" was not written");
            status = ExitFailed;
        } else {
            output.Commit();
            if (made.endMarkersMoved > 0)
                Tell(std::to_string(made.endMarkersMoved) +
                     (made.endMarkersMoved == 1 ? " value of 5000, the end marker, was" : " values of 5000, the end marker, were") +
                     " written as 4999 or 5001, whichever is nearer");
        }
    } catch (const std::exception &error) {
        Tell(error.what());
        status = ExitFailed;
    }
    return status;
}
