// The console player's way of pausing between refused sends: a sleep that
// wakes within a fraction of a millisecond of when it was asked to, so that
// a pause worked out from the board's queue does not outlast the queue.
#pragma once

#include <chrono>

class PauseTimer {
public:
    // Which timer the pauses use, for tests and for the benchmark's record.
    enum class Kind {
        Nanosleep,            // POSIX: the system's high-resolution sleep
        HighResolutionTimer,  // Windows 10 1803 and later: a high-resolution waitable timer
        OneMillisecondTick,   // older Windows: a waitable timer with the system's tick raised to 1 ms
    };

    PauseTimer();
    ~PauseTimer();
    PauseTimer(const PauseTimer &) = delete;
    PauseTimer &operator=(const PauseTimer &) = delete;

    // Sleeps for `pause`: never less, and on the timers above at most about
    // a millisecond more on a machine that is not overloaded.
    void Pause(std::chrono::nanoseconds pause);
    Kind TimerKind() const { return kind_; }

private:
    Kind kind_;
#ifdef _WIN32
    void *timer_ = nullptr;  // the waitable timer's HANDLE
    bool raisedTick_ = false;
#endif
};
