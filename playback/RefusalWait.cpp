#include "RefusalWait.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
RefusalWait &CurrentWait()
{
    static RefusalWait wait;
    return wait;
}
}

ScopedRefusalWait::ScopedRefusalWait(RefusalWait wait) : ScopedReplacement(CurrentWait(), std::move(wait)) {}

bool RefusalWaitInPlace() { return static_cast<bool>(CurrentWait()); }

void WaitAfterRefusal(std::chrono::nanoseconds pause)
{
    if (const RefusalWait &wait = CurrentWait())
        wait(pause);
}

void BoardQueueEstimate::Opened(double clockHz, TimePoint now)
{
    clockHz_ = clockHz;
    lookedAt_ = now;
    framesSinceLook_ = 0;
    heldSeconds_ = 0;
}

std::chrono::nanoseconds BoardQueueEstimate::PauseAfterRefusal(int32_t frames, TimePoint now)
{
    if (!(clockHz_ > 0) || !std::isfinite(clockHz_))
        return LongestRefusalPause;
    // What it held at the last look, less what its clock has played since,
    // plus what it took since. Never below nothing: a gap in the sending (an
    // underrun) empties the queue, and the estimate starts again from there.
    const double played = std::chrono::duration<double>(now - lookedAt_).count();
    heldSeconds_ = std::max(0.0, heldSeconds_ - played) + static_cast<double>(framesSinceLook_) / clockHz_;
    lookedAt_ = now;
    framesSinceLook_ = 0;
    // The board refuses a batch only while its queue has less room than the
    // batch needs; a queue that takes two batches, as one the engine keeps
    // fed must, then holds at least the refused batch's frames. That bound
    // holds whatever the clocks do; the count by the clock is the higher one
    // while the engine has filled the queue well ahead.
    const double batchSeconds = static_cast<double>(std::max(frames, 1)) / clockHz_;
    const double pause = std::max(heldSeconds_, batchSeconds) / 2;
    if (pause >= std::chrono::duration<double>(LongestRefusalPause).count())
        return LongestRefusalPause;
    return std::chrono::ceil<std::chrono::nanoseconds>(std::chrono::duration<double>(pause));
}
