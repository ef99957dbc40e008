// How often the simulated board's window refreshes. The poll is the
// window's only cost to a playback; nothing runs per frame. Its timer fires
// about 30 times a second, and a tick refreshes only where the window would
// otherwise take more than 1/CostShare of the program's processor time:
// after each refresh the program gets CostShare - 1 times what that refresh
// and its repaint took. The times are passed in, so a test sets them.
#pragma once

#include <algorithm>
#include <cstdint>

class RefreshBudget {
public:
    static constexpr int IntervalMs = 33;
    static constexpr int CostShare = 100;

    // Whether a tick is to refresh, at `clockNs` by the steady clock, with
    // `processorNs()` giving the program's processor time, both in
    // nanoseconds. A program that idles gets little processor time, so after
    // four times the wait by the clock the window refreshes anyway, and a
    // queue left to drain is still seen draining. The first tick always
    // refreshes. The processor time costs a call to the system on Windows (a
    // round trip to the server under Wine), so it is asked for only when it
    // could have made up the wait: a thread's processor time never runs
    // ahead of the clock.
    template <typename ProcessorTime>
    bool Due(int64_t clockNs, ProcessorTime processorNs)
    {
        if (!refreshed_)
            return true;
        const int64_t wait = (refreshCost_ + repaintCost_) * (CostShare - 1);
        if (clockNs - startedAtClock_ >= 4 * wait)
            return true;
        if (clockNs < std::max(startedAtClock_ + wait, askAgainAt_))
            return false;
        const int64_t used = processorNs() - startedAtProcessor_;
        if (used >= wait)
            return true;
        askAgainAt_ = clockNs + (wait - used);
        return false;
    }

    // A refresh starts at these processor and clock times.
    void RefreshStarted(int64_t processorNs, int64_t clockNs);
    // What the latest refresh, and its repaint, cost (by CostNanoseconds).
    void RefreshTook(int64_t costNs) { refreshCost_ = costNs; }
    void RepaintTook(int64_t costNs) { repaintCost_ = costNs; }

private:
    bool refreshed_ = false;
    int64_t startedAtProcessor_ = 0;
    int64_t startedAtClock_ = 0;
    int64_t askAgainAt_ = 0;  // by the clock: the processor time cannot have made up the wait before
    int64_t refreshCost_ = 0;
    int64_t repaintCost_ = 0;
};

// The program's processor time so far, in nanoseconds, all its threads.
int64_t ProcessorNanoseconds();
// The steady clock, in nanoseconds.
int64_t ClockNanoseconds();
// What a refresh's own cost is read from, in nanoseconds: the processor
// time on Linux. Windows counts processor time in steps of 10 to 16 ms, more
// than a refresh takes, so there it is the steady clock, which reads the
// same for work done on the one thread without a pause.
int64_t CostNanoseconds();
