// tarvex-cli generate: waveform files that loop without a seam and play as
// written.
#pragma once

#include "LoopLength.h"
#include "cli/Options.h"
#include "WaveShapes.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// How the lines were made: how many values of 5000 had to move.
struct GeneratedLines {
    uint64_t lines = 0;
    uint64_t endMarkersMoved = 0;
};

// Makes the plan's lines for `waves`, handing the text to `write` in
// pieces of about a megabyte; `write` returns false to stop.
GeneratedLines GenerateLines(const std::vector<Wave> &waves, const LoopPlan &plan,
                             const std::function<bool(std::string_view)> &write);

int RunGenerate(const GenerateOptions &options);
