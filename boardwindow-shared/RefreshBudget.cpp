#include "RefreshBudget.h"

#include <chrono>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

void RefreshBudget::RefreshStarted(int64_t processorNs, int64_t clockNs)
{
    refreshed_ = true;
    startedAtProcessor_ = processorNs;
    startedAtClock_ = clockNs;
    askAgainAt_ = 0;
}

// The C library's clock() is the process's processor time on Linux but the
// time since the program started on Windows, so Windows asks the system.
int64_t ProcessorNanoseconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto ticks = [](const FILETIME &time) {
        return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100;  // in units of 100 ns
#else
    return static_cast<int64_t>(std::clock()) * (1'000'000'000 / CLOCKS_PER_SEC);
#endif
}

int64_t ClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t CostNanoseconds()
{
#ifdef _WIN32
    return ClockNanoseconds();
#else
    return ProcessorNanoseconds();
#endif
}
