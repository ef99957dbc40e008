// The engine's pump for the console player. The engine calls it after
// every line, so it does only what the player needs: it counts the line,
// looks at the stop flag, and now and then reads the clock for the deadline
// and the status line.
#pragma once

#include "StatusLine.h"

#include <atomic>
#include <cstdint>
#include <optional>

class ConsolePump {
public:
    ConsolePump(const std::atomic<bool> &stop, std::optional<SteadyClock::time_point> deadline, StatusLine *status)
        : stop_(stop), deadline_(deadline), status_(status)
    {
    }

    void operator()()
    {
        ++lines_;
        if (stop_.load(std::memory_order_relaxed))
            StopRequested = true;
        if (--untilClock_ == 0)
            LookAtTheClock();
    }

    uint64_t Lines() const { return lines_; }

private:
    // The clock is read every so many lines: up to 1024 while lines come
    // fast, which costs the player a fraction of a nanosecond a line, and
    // down to every line when the board takes a while over each batch, so
    // that the deadline and the status line stay within a few milliseconds.
    static constexpr uint64_t MostLinesBetweenReadings = 1024;
    static constexpr SteadyClock::duration ShortestGap = std::chrono::milliseconds(1);
    static constexpr SteadyClock::duration LongestGap = std::chrono::milliseconds(4);

    void LookAtTheClock();

    const std::atomic<bool> &stop_;
    std::optional<SteadyClock::time_point> deadline_;
    StatusLine *status_;
    uint64_t lines_ = 0;
    uint64_t linesBetweenReadings_ = 1;
    uint64_t untilClock_ = 1;
    SteadyClock::time_point lastReading_ = SteadyClock::now();
};
