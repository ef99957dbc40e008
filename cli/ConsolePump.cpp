/*
 * Reads the clock for the pump. A passed deadline sets StopRequested and a due status line is
 * refreshed. The number of lines between readings doubles when readings come less than 1 ms apart
 * and halves when they come more than 4 ms apart.
 */
#include "ConsolePump.h"

#include <algorithm>

void ConsolePump::LookAtTheClock()
{
    const SteadyClock::time_point now = SteadyClock::now();
    if (deadline_ && now >= *deadline_)
        StopRequested = true;
    if (status_ && status_->Due(now))
        status_->Refresh(now, lines_, LatestPlaybackTally());

    const SteadyClock::duration gap = now - lastReading_;
    if (gap < ShortestGap)
        linesBetweenReadings_ = std::min(linesBetweenReadings_ * 2, MostLinesBetweenReadings);
    else if (gap > LongestGap)
        linesBetweenReadings_ = std::max<uint64_t>(linesBetweenReadings_ / 2, 1);
    lastReading_ = now;
    untilClock_ = linesBetweenReadings_;
}
