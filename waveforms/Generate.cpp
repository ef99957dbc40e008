/*
 * Makes the frames of generated waves and writes them as text. PlanGenerate parses each wave's
 * text, refuses any wave above half the rate, and picks a loop of the given lines or the smallest
 * that fits. FrameMaker holds one Source per wave, in DAC order; Next asks each Source for sample
 * n's exact value, turns it into a code with GeneratedCode, and then moves n on. GenerateLines
 * runs FrameMaker for the plan's lines and feeds each frame to FrameLinePieces.
 */
#include "Generate.h"

#include "FrameLines.h"
#include "device/Kestrix.h"
#include "playback/LineParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

// One DAC's source of values.
class FrameMaker::Source {
public:
    // Noise is seeded with the DAC's index when the wave gives no seed.
    Source(const Wave &wave, uint64_t cycles, uint64_t lines, size_t dac)
        : wave_(wave), cycles_(cycles), lines_(lines), noise_(wave.seed.value_or(dac))
    {
        // The phase in turns, brought into [0, 1): -90 degrees gives -0.25 and then 0.75.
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
            // Both parts are below 1, so their sum is below 2, and one subtraction brings it back
            // into [0, 1).
            if (cycle >= 1)
                cycle -= 1;
            return PeriodicValue(wave_, cycle);
        }
        }
    }

private:
    // Only a reference is kept, so the waves passed to FrameMaker must outlive it.
    const Wave &wave_;
    uint64_t cycles_, lines_;
    double phase_ = 0;
    NoiseSource noise_;
};

uint16_t GeneratedCode(double exact, uint64_t &moved)
{
    // Rounds to the nearest integer and clamps it to 0..65535, so -3.2 gives 0 and 70000.4 gives
    // 65535.
    const auto code = static_cast<uint16_t>(std::clamp<long long>(std::llround(exact), 0, 65535));
    if (code != EndMarker)
        return code;
    ++moved;
    return exact < EndMarker ? EndMarker - 1 : EndMarker + 1;
}

GeneratePlan PlanGenerate(const std::vector<std::string> &waveTexts, uint64_t rateHz, std::optional<uint64_t> lines)
{
    GeneratePlan made;
    for (const std::string &text : waveTexts)
        made.waves.push_back(ParseWave(text));
    RefuseAboveHalfRate(made.waves, rateHz);
    made.loop = lines ? LoopOfLines(made.waves, rateHz, *lines) : SmallestLoop(made.waves, rateHz);
    return made;
}

FrameMaker::FrameMaker(const std::vector<Wave> &waves, const LoopPlan &plan)
{
    for (size_t d = 0; d < waves.size(); ++d)
        sources_.emplace_back(waves[d], plan.cycles[d], plan.lines, d);
}

FrameMaker::~FrameMaker() = default;

void FrameMaker::Next(uint16_t *values)
{
    // `values` needs room for one value per wave; GenerateLines gives DacCount places.
    for (size_t d = 0; d < sources_.size(); ++d)
        values[d] = GeneratedCode(sources_[d].Exact(n_), endMarkersMoved_);
    ++n_;
}

GeneratedLines GenerateLines(const std::vector<Wave> &waves, const LoopPlan &plan,
                             const std::function<bool(std::string_view)> &write)
{
    FrameMaker frames(waves, plan);
    FrameLinePieces pieces(write);
    uint16_t values[DacCount];
    for (uint64_t n = 0; n < plan.lines; ++n) {
        frames.Next(values);
        // Stops at the first false from write and returns without calling Finish.
        if (!pieces.Add(values, waves.size()))
            return {plan.lines, frames.EndMarkersMoved()};
    }
    pieces.Finish();
    return {plan.lines, frames.EndMarkersMoved()};
}
