// Waveforms that loop without a seam and play as written: the frames of
// tarvex-cli generate's waves, and the file it writes of them.
#pragma once

#include "LoopLength.h"
#include "WaveShapes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the lines were made: how many values of 5000 had to move.
struct GeneratedLines {
    uint64_t lines = 0;
    uint64_t endMarkersMoved = 0;
};

// The waves of WAVE arguments, one a DAC from DAC 0, and their loop at
// `rateHz`: of `lines` lines, or the smallest that holds whole periods of
// every wave. Throws UsageError naming what cannot be read or made.
struct GeneratePlan {
    std::vector<Wave> waves;
    LoopPlan loop;
};
GeneratePlan PlanGenerate(const std::vector<std::string> &waveTexts, uint64_t rateHz, std::optional<uint64_t> lines);

// The nearest code to `exact`, clipped to the DAC's range, and never the
// end marker, which would end the line's values: 4999 or 5001, whichever
// is nearer (5001 for 5000 itself), counted in `moved`.
uint16_t GeneratedCode(double exact, uint64_t &moved);

// The plan's frames, one after another from frame 0: one value a wave.
class FrameMaker {
public:
    FrameMaker(const std::vector<Wave> &waves, const LoopPlan &plan);
    ~FrameMaker();
    FrameMaker(const FrameMaker &) = delete;
    FrameMaker &operator=(const FrameMaker &) = delete;

    // Writes the next frame's values, one a wave, to `values`.
    void Next(uint16_t *values);
    uint64_t EndMarkersMoved() const { return endMarkersMoved_; }

private:
    class Source;
    std::vector<Source> sources_;
    uint64_t n_ = 0;
    uint64_t endMarkersMoved_ = 0;
};

// Makes the plan's lines for `waves`, handing the text to `write` in
// pieces of about a megabyte; `write` returns false to stop.
GeneratedLines GenerateLines(const std::vector<Wave> &waves, const LoopPlan &plan,
                             const std::function<bool(std::string_view)> &write);
