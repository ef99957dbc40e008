/*
 * Keeps one process-wide clock, empty until a ScopedPlaybackClock fills it; PlaybackNow asks that
 * clock, or the steady clock when it is empty.
 */
#include "PlaybackClock.h"

#include <utility>

namespace {
PlaybackClock &CurrentClock()
{
    static PlaybackClock clock;
    return clock;
}
}

std::chrono::steady_clock::time_point PlaybackNow()
{
    const PlaybackClock &clock = CurrentClock();
    return clock ? clock() : std::chrono::steady_clock::now();
}

ScopedPlaybackClock::ScopedPlaybackClock(PlaybackClock clock) : ScopedReplacement(CurrentClock(), std::move(clock)) {}
