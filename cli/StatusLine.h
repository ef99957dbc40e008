// What the console player tells while it plays and when it ends.
#pragma once

#include "playback/Playback.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

using SteadyClock = std::chrono::steady_clock;

// The summary at the end: lines played, loops of the file, the board's
// not-ready answers, and how long it played.
std::string SummaryText(uint64_t lines, const PlaybackTally &tally, SteadyClock::duration played);

// One line on a terminal, rewritten in place a few times a second.
class StatusLine {
public:
    StatusLine(std::FILE *terminal, SteadyClock::time_point start);

    bool Due(SteadyClock::time_point now) const { return now >= next_; }
    // Shows elapsed time, the line rate since the last refresh, loops and refusals.
    void Refresh(SteadyClock::time_point now, uint64_t lines, const PlaybackTally &tally);
    // Leaves the terminal's line empty, for what is written next.
    void Erase();

private:
    std::FILE *terminal_;
    SteadyClock::time_point start_, last_, next_;
    uint64_t linesAtLast_ = 0;
    size_t shownWidth_ = 0;
};
