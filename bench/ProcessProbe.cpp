/*
 * Reads this process's memory figures from /proc/self/status, and its processor and wall time from
 * getrusage, clock_gettime and the steady clock. The three memory readers share one line scanner,
 * which gives -1 when the field is absent.
 */
#include "ProcessProbe.h"

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

namespace {

// A "Name:   1234 kB" line of /proc/self/status; -1 when it is missing.
int64_t StatusKib(const std::string &name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon in the prefix keeps a name from matching a longer field that starts with it. stoll
    // skips the spaces and stops at " kB".
    const std::string prefix = name + ':';
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

double Seconds(const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

}  // namespace

int64_t ResidentKib() { return StatusKib("VmRSS"); }

int64_t PeakResidentKib() { return StatusKib("VmHWM"); }

int64_t AnonymousResidentKib() { return StatusKib("RssAnon"); }

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Each timeval becomes seconds plus microseconds over a million, so 2 s and 500000 µs gives
    // 2.5.
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ThreadProcessorSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double WallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
