#include "PauseTimer.h"

#ifdef _WIN32
#include <windows.h>
#include <timeapi.h>

// Known to Windows 10 1803 and later; older systems refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Windows' own timers wake on the system's tick, by default every 15.6 ms:
// a pause of 4 ms would last up to 15.6, longer than the board's queue may
// last at 125 kHz. A high-resolution waitable timer is not bound to the
// tick. Where the system does not have one, the tick is raised to 1 ms for
// as long as the player runs (and given back when it ends).
PauseTimer::PauseTimer()
{
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    kind_ = Kind::HighResolutionTimer;
    if (!timer_) {
        raisedTick_ = timeBeginPeriod(1) == TIMERR_NOERROR;
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        kind_ = Kind::OneMillisecondTick;
    }
}

PauseTimer::~PauseTimer()
{
    if (timer_)
        CloseHandle(timer_);
    if (raisedTick_)
        timeEndPeriod(1);
}

void PauseTimer::Pause(std::chrono::nanoseconds pause)
{
    if (pause <= std::chrono::nanoseconds::zero())
        return;
    // A negative due time is relative, in units of 100 ns; rounded up, so
    // the pause is never shorter than asked.
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>((pause.count() + 99) / 100);
    if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer_, INFINITE);
        return;
    }
    // No timer at all: whole milliseconds, at least one.
    Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(pause).count()));
}

#else

#include <thread>

PauseTimer::PauseTimer() : kind_(Kind::Nanosleep) {}

PauseTimer::~PauseTimer() = default;

void PauseTimer::Pause(std::chrono::nanoseconds pause)
{
    // nanosleep, resumed after a signal: the Ctrl-C that asks playback to
    // stop lets the current send finish, as it does when repeating at once.
    std::this_thread::sleep_for(pause);
}

#endif
