// tarvex-cli's pauses between refused sends on Windows, where the system's
// own timers wake only on its tick (15.6 ms unless raised): the pause timer
// must be the high-resolution waitable timer, and a pause never shorter
// than asked. How late it wakes is measured, and printed, not judged: a
// timed test on a shared machine would fail for the machine's sake.
#include "playback/PauseTimer.h"

#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

double Seconds(LONGLONG ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

TEST_CASE("the pauses use a high-resolution waitable timer")
{
    const PauseTimer timer;
    CHECK(timer.TimerKind() == PauseTimer::Kind::HighResolutionTimer);
}

TEST_CASE("a pause is never shorter than asked, from a tenth of a millisecond to the longest")
{
    PauseTimer timer;
    using std::chrono::microseconds;
    for (const microseconds pause : {microseconds(100), microseconds(1000), microseconds(4096), microseconds(20000)}) {
        std::vector<double> late;
        for (int round = 0; round < 20; ++round) {
            const LONGLONG start = Now();
            timer.Pause(pause);
            const double took = Seconds(Now() - start);
            CHECK(took >= std::chrono::duration<double>(pause).count());
            late.push_back(took - std::chrono::duration<double>(pause).count());
        }
        std::sort(late.begin(), late.end());
        MESSAGE("a pause of " << pause.count() << " us woke " << late[late.size() / 2] * 1e6 << " us late (median), "
                              << late.back() * 1e6 << " us at most");
    }
}
