/*
 * One process-wide atomic code tells what holds the engine: the constructor's compare-exchange
 * from 0 succeeds for a single claimant, and any other gets a busy error naming the holder.
 */
#include "EngineClaim.h"

#include "CallError.h"

namespace {

// What holds the engine, 0 for nothing.
std::atomic<int> holder{0};

// One added so that 0 stays free: Playback 1, Check 2, DeviceCalls 3.
int Code(EngineClaim::Use use) { return static_cast<int>(use) + 1; }

const char *Holding(int code)
{
    switch (code) {
    case 1:
        return "A board is playing: one playback runs at a time, and nothing else uses the engine or the "
               "device meanwhile. Stop it first.";
    case 2:
        return "A check is running, which uses the engine; try again once it has ended.";
    default:
        return "The device library is busy with another call; try again once it has ended.";
    }
}

}

EngineClaim::EngineClaim(Use use)
{
    int expected = 0;
    // On failure the exchange writes the current holder into expected, which chooses the message.
    if (!holder.compare_exchange_strong(expected, Code(use)))
        throw CallError(TARVEX_ERROR_BUSY, Holding(expected));
    held_ = true;
}

void EngineClaim::Release() noexcept
{
    // Only the claim that still holds resets the holder, so a moved-from claim or a second release
    // does nothing.
    if (held_.exchange(false))
        holder.store(0);
}
