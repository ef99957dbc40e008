// The clock Play reads to time the board's refusals, and the Windows
// program's pump to space its looks at the queue: the steady clock, unless
// a test puts a scripted one in place so that it need not wait.
#pragma once

#include "device/ScopedReplacement.h"

#include <chrono>
#include <functional>

using PlaybackClock = std::function<std::chrono::steady_clock::time_point()>;

// The time now, by the clock in place.
std::chrono::steady_clock::time_point PlaybackNow();

// For tests: `clock` tells the time instead while this lives; an empty one
// is the steady clock.
class ScopedPlaybackClock : ScopedReplacement<PlaybackClock> {
public:
    explicit ScopedPlaybackClock(PlaybackClock clock);
};
