/*
 * Reads the clocks the benchmarks time with, in seconds as doubles: Windows' kernel plus user time
 * for this process and for the calling thread, and the performance counter for wall time.
 */
#include "ProcessorTime.h"

#include <windows.h>

namespace {

// FILETIMEs count 100 ns.
double Seconds(const FILETIME &time)
{
    // Joins the two 32-bit halves before dividing: 15,000,000 ticks of 100 ns give 1.5 s.
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime)
        / 1e7;
}

}  // namespace

double ProcessProcessorSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

double ThreadProcessorSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

double WallSeconds()
{
    // Read once, on the first call; the counter's frequency stays fixed while the system runs.
    static const double ticksPerSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerSecond;
}
