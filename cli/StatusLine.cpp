/*
 * Formats the console player's progress line and its closing summary. StatusLine keeps the time
 * and line count of its last refresh, so the rate covers just that interval. It also keeps the
 * width it last wrote, so a shorter line can blank out the rest. Due tells the caller when next_
 * has passed, and Erase clears the line before other text is written.
 */
#include "StatusLine.h"

#include <cinttypes>
#include <cmath>

namespace {

// A few refreshes a second: readable, and nothing a playback would notice.
constexpr std::chrono::milliseconds RefreshInterval{250};

double Seconds(SteadyClock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// "1:02:03.4", "2:03.4", "3.4 s". Rounded to tenths before the minutes are
// split off, so that 119.96 s reads 2:00.0, never 1:60.0.
std::string Elapsed(SteadyClock::duration duration)
{
    // 3725.4 s gives 37254 tenths, which is 62 minutes with 54 tenths left, printed as 1:02:05.4;
    // 34 tenths print as 3.4 s.
    const auto tenths = static_cast<uint64_t>(std::llround(Seconds(duration) * 10));
    const uint64_t minutes = tenths / 600;
    const uint64_t secondTenths = tenths % 600;
    char text[48];
    if (minutes == 0)
        std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 " s", tenths / 10, tenths % 10);
    else if (minutes < 60)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%" PRIu64, minutes, secondTenths / 10,
                      secondTenths % 10);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%" PRIu64, minutes / 60,
                      minutes % 60, secondTenths / 10, secondTenths % 10);
    return text;
}

}

std::string SummaryText(uint64_t lines, const PlaybackTally &tally, SteadyClock::duration played)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "%" PRIu64 " lines played, %" PRIu64 " loops of the file, %" PRIu64
                  " board refusals (not-ready answers), %.3f s",
                  lines, tally.loops, tally.refusals, Seconds(played));
    return text;
}

StatusLine::StatusLine(std::FILE *terminal, SteadyClock::time_point start)
    : terminal_(terminal), start_(start), last_(start), next_(start + RefreshInterval)
{
}

void StatusLine::Refresh(SteadyClock::time_point now, uint64_t lines, const PlaybackTally &tally)
{
    const double interval = Seconds(now - last_);
    // The first refresh measures from the start, since last_ begins there.
    const double rate = interval > 0 ? static_cast<double>(lines - linesAtLast_) / interval : 0;
    char text[200];
    const int width = std::snprintf(text, sizeof text,
                                    "%s  %.0f lines/s  %" PRIu64 " loops  %" PRIu64 " refusals",
                                    Elapsed(now - start_).c_str(), rate, tally.loops, tally.refusals);
    // Spaces cover whatever a longer line before left behind.
    const size_t shown = width > 0 ? static_cast<size_t>(width) : 0;
    // The \r returns to the line's start; after a 40-character line, a 37-character one is
    // followed by 3 spaces.
    std::fprintf(terminal_, "\r%s%*s", text, static_cast<int>(shownWidth_ > shown ? shownWidth_ - shown : 0), "");
    std::fflush(terminal_);
    shownWidth_ = shown;
    last_ = now;
    linesAtLast_ = lines;
    next_ = now + RefreshInterval;
}

void StatusLine::Erase()
{
    if (shownWidth_ == 0)
        return;
    // Writes spaces over the whole shown width, then \r, so what follows starts at the first
    // column.
    std::fprintf(terminal_, "\r%*s\r", static_cast<int>(shownWidth_), "");
    std::fflush(terminal_);
    shownWidth_ = 0;
}
