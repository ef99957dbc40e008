// How the engine spends the time between a refused send and its repeat.
// With no wait in place, as in the window program, a refused send is
// repeated at once. A console player puts a wait in place, so that it does
// not keep a processor core busy while the board's queue is full; tests put
// one in place that only moves their own clock.
#pragma once

#include "device/ScopedReplacement.h"

#include <chrono>
#include <cstdint>
#include <functional>

using RefusalWait = std::function<void(std::chrono::nanoseconds)>;

// For the console player, tests and benchmarks: `wait` is given each pause
// the engine takes between a refused send and its repeat, while this
// lives; an empty one repeats at once.
class ScopedRefusalWait : ScopedReplacement<RefusalWait> {
public:
    explicit ScopedRefusalWait(RefusalWait wait);
};

// Whether a wait is in place, and waiting by it.
bool RefusalWaitInPlace();
void WaitAfterRefusal(std::chrono::nanoseconds pause);

// The longest pause between two sends of one batch: a stop or the end of
// `--for` is seen once the board takes the batch, and this keeps that
// within a few hundredths of a second of when repeating at once would
// have seen it. It also bounds the harm of an estimate of the board's
// queue that has drifted (a board clock a little faster than the
// computer's).
inline constexpr std::chrono::milliseconds LongestRefusalPause{20};

// What the engine knows of the board's queue: the clock it plays at, and
// the frames it has taken. From these it keeps a lower bound of how long
// the board can play on what it holds, and pauses half of it: the other
// half is room for a late wake-up.
class BoardQueueEstimate {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The output has just been opened at `clockHz`; the board holds nothing.
    void Opened(double clockHz, TimePoint now);
    // The board has taken `frames` frames.
    void Took(int32_t frames) { framesSinceLook_ += static_cast<uint64_t>(frames > 0 ? frames : 0); }
    // The board has refused a batch of `frames` frames at `now`: how long
    // to pause before sending it again.
    std::chrono::nanoseconds PauseAfterRefusal(int32_t frames, TimePoint now);

private:
    double clockHz_ = 0;
    TimePoint lookedAt_{};
    uint64_t framesSinceLook_ = 0;
    double heldSeconds_ = 0;  // at lookedAt_, not counting framesSinceLook_
};
