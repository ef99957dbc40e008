// How long a generated file's loop is, so that it plays without a seam:
// every periodic wave goes through a whole number of periods in it.
#pragma once

#include "WaveShapes.h"

#include <cstdint>
#include <string>
#include <vector>

// The longest loop generate makes.
inline constexpr uint64_t LongestLoop = 10'000'000;

struct LoopPlan {
    uint64_t lines = 0;
    // For each wave, the periods it goes through in one loop (0 for noise
    // and dc): sample n of it lies at cycles * n / lines periods.
    std::vector<uint64_t> cycles;
    // The waves whose frequency had to move to fit the lines given, as
    // messages ("DAC 0: 1 kHz asked, 1.428571 kHz made").
    std::vector<std::string> moved;
};

// Throws UsageError naming the first wave above half of `rateHz`.
void RefuseAboveHalfRate(const std::vector<Wave> &waves, uint64_t rateHz);

// The smallest loop that holds whole periods of every wave (one second,
// `rateHz` lines, when none is periodic). Longer than LongestLoop, throws
// UsageError naming the waves that do not fit and the nearest frequencies
// that do.
LoopPlan SmallestLoop(const std::vector<Wave> &waves, uint64_t rateHz);

// A loop of `lines` lines, each frequency moved to the nearest that fits.
LoopPlan LoopOfLines(const std::vector<Wave> &waves, uint64_t rateHz, uint64_t lines);
