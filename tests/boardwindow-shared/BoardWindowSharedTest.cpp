// What the board windows share and their own tests do not reach: how often
// a refresh is let through, when it says the frames have changed, the
// scope's span at the clocks where the ring's stride changes, the order of a
// column's values, and the pixel columns a trace fills, to the edges of the
// canvas and not beyond. doctest, so that the same cases run on Linux and
// under Wine.
#include "boardwindow-shared/BoardRefresh.h"
#include "boardwindow-shared/BoardTexts.h"
#include "boardwindow-shared/RefreshBudget.h"
#include "boardwindow-shared/ScopeTrace.h"
#include "device/SimulatedBoard.h"

#include <doctest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t Ms = 1'000'000;

}  // namespace

TEST_CASE("a refresh is let through once the program has had 99 times its cost")
{
    RefreshBudget budget;
    CHECK(budget.Due(0, [] { return int64_t{0}; }));

    // A refresh of 2 ms and a repaint of 1 ms: the next is due after 297 ms
    // of the program's processor time, or 1188 ms by the clock.
    budget.RefreshStarted(1000 * Ms, 5000 * Ms);
    budget.RefreshTook(2 * Ms);
    budget.RepaintTook(1 * Ms);

    struct Case {
        int64_t processor, clock;
        bool due;
    };
    const Case cases[] = {
        {1033 * Ms, 5033 * Ms, false},   // a tick later
        {1296 * Ms, 5400 * Ms, false},   // just short in both
        {1297 * Ms, 5400 * Ms, true},    // the processor time is in
        {1100 * Ms, 6187 * Ms, false},   // an idle program: just short by the clock
        {1100 * Ms, 6188 * Ms, true},    // four times the wait by the clock
    };
    for (const Case &c : cases) {
        CAPTURE(c.processor);
        CAPTURE(c.clock);
        RefreshBudget fresh = budget;  // each case as the first tick after the refresh
        CHECK(fresh.Due(c.clock, [&] { return c.processor; }) == c.due);
    }
    // The processor time is asked for only once it could have made up the
    // wait: not before the clock has gone 297 ms; after an answer of 100 ms,
    // not before the clock has gone another 197 ms.
    RefreshBudget asking;
    asking.Due(0, [] { return int64_t{0}; });
    asking.RefreshStarted(0, 0);
    asking.RefreshTook(3 * Ms);
    int asked = 0;
    auto processor = [&](int64_t ms) {
        return [&asked, ms] {
            ++asked;
            return ms * Ms;
        };
    };
    CHECK(!asking.Due(296 * Ms, processor(0)));
    CHECK(asked == 0);
    CHECK(!asking.Due(300 * Ms, processor(100)));
    CHECK(asked == 1);
    CHECK(!asking.Due(496 * Ms, processor(0)));
    CHECK(asked == 1);
    CHECK(asking.Due(497 * Ms, processor(297)));
    CHECK(asked == 2);

    // A cheap refresh after it makes the next tick due at once again.
    budget.RefreshStarted(1300 * Ms, 6200 * Ms);
    budget.RefreshTook(0);
    budget.RepaintTook(0);
    CHECK(budget.Due(6200 * Ms, [] { return 1300 * Ms; }));
}

// On Windows the C library's clock() counts wall time; the program's
// processor time must not move while it sleeps.
TEST_CASE("the processor time counts work, not waiting")
{
    const int64_t processor = ProcessorNanoseconds();
    const int64_t clock = ClockNanoseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CHECK(ClockNanoseconds() - clock >= 300 * Ms);
    CHECK(ProcessorNanoseconds() - processor < 100 * Ms);

    volatile double sum = 0;
    while (ProcessorNanoseconds() == processor)
        sum = sum + 1;
    CHECK(ProcessorNanoseconds() > processor);
}

TEST_CASE("a refresh says frames have changed once they have played since the last showing")
{
    int64_t now = 0;
    SimulatedBoard board([&now] { return now; });
    double hz = 20000;  // a frame every 50 us
    board.DACOutputOpen(0, &hz);
    board.DACOutputSetCount(0, 1);

    bool throws = false;
    std::vector<bool> seen;
    BoardRefresh refresh(board, [&](const SimulatedBoardState &, bool framesChanged) {
        seen.push_back(framesChanged);
        if (throws)
            throw std::runtime_error("the window could not show it");
    });

    struct Step {
        std::string what;
        int32_t framesSent;  // queued, then played by the next refresh
        bool throws;
        bool framesChanged;
    };
    const Step steps[] = {
        {"the first refresh", 0, false, true},
        {"nothing played since", 0, false, false},
        {"a frame played", 1, false, true},
        {"nothing played again", 0, false, false},
        {"a frame played, but the showing failed", 1, true, true},
        {"the frame not yet shown", 0, false, true},
        {"shown at last", 0, false, false},
    };
    for (const Step &step : steps) {
        CAPTURE(step.what);
        uint16_t value = 7;
        for (int32_t i = 0; i < step.framesSent; ++i)
            REQUIRE(board.DACOutputFrame(0, 1, &value) == SimulatedBoard::Success);
        now += 1'000'000;
        throws = step.throws;
        seen.clear();
        if (step.throws)
            CHECK_THROWS_AS(refresh.Run(), std::runtime_error);
        else
            refresh.Run();
        REQUIRE(seen.size() == 1);
        CHECK(seen[0] == step.framesChanged);
    }
}

TEST_CASE("the scope's span follows the ring's stride")
{
    struct Case {
        double clockHz;
        const char *span;
    };
    // The ring keeps every ceil(clock / 20 kHz)-th frame of its 4096.
    const Case cases[] = {
        {0, "Scope: waiting for a clock"},
        {1000, "Scope: the latest 4096 ms of output"},
        {10000, "Scope: the latest 410 ms of output"},
        {20000, "Scope: the latest 205 ms of output"},
        {20001, "Scope: the latest 410 ms of output"},    // stride 2 from just above 20 kHz
        {125000, "Scope: the latest 229 ms of output"},   // stride 7
        {12e6, "Scope: the latest 205 ms of output"},     // stride 600
    };
    for (const Case &c : cases) {
        CAPTURE(c.clockHz);
        SimulatedBoardState state;
        state.clockHz = c.clockHz;
        CHECK(DescribeBoard(state).span == c.span);
    }
}

TEST_CASE("a column that holds many frames keeps its lowest and highest in the order they came")
{
    // 4096 frames over 64 columns: 64 frames a column, alternating per column
    // between rising and falling.
    std::vector<TracedFrame> frames(PlayedFrameTrace::Capacity);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t column = i / 64, within = i % 64;
        const auto value = static_cast<uint16_t>(column % 2 == 0 ? 1000 + within : 9000 - within);
        frames[i].dacValues.fill(value);
    }
    const PlotArea plot = PlotAreaFor(64 + ScopeLeftMargin + ScopeOtherMargin, 100);
    const auto traces = BuildTraces(frames, plot);
    for (const Trace &trace : traces) {
        REQUIRE(trace.size() == 128);
        for (std::size_t column = 0; column < 64; ++column) {
            CAPTURE(column);
            const TracePoint first = trace[2 * column], second = trace[2 * column + 1];
            CHECK(first.x == doctest::Approx(plot.left + column + 0.5));
            CHECK(second.x == first.x);
            if (column % 2 == 0) {
                CHECK(first.y == doctest::Approx(YFor(plot, 1000)));
                CHECK(second.y == doctest::Approx(YFor(plot, 1063)));
            } else {
                CHECK(first.y == doctest::Approx(YFor(plot, 9000)));
                CHECK(second.y == doctest::Approx(YFor(plot, 8937)));
            }
        }
    }
}

TEST_CASE("a trace fills the pixel columns it crosses, inside the canvas only")
{
    // A canvas of 6 by 10 pixels inside a bigger buffer, whose border must
    // stay untouched: a row above, two columns to the left, four to the right
    // and six rows below.
    constexpr int Width = 6, Height = 10, Stride = 12, Below = 6;
    std::vector<uint32_t> buffer(Stride * (1 + Height + Below), 0);
    PixelCanvas canvas{buffer.data() + Stride + 2, Stride, Width, Height};
    auto row = [&](int y) {
        std::string text;
        for (int x = -2; x < Width + 4; ++x)
            text += buffer[(y + 1) * Stride + 2 + x] ? '#' : '.';
        return text;
    };

    // From (0.5, 1) to (3.5, 7): columns 1 to 3 take a third of the rise
    // each; then straight up in column 3 to row 2; then steeply down past
    // the bottom and the right edge, column 4 taking rows 2 to 8.
    DrawTrace(canvas, {{0.5, 1}, {3.5, 7}, {3.5, 2}, {9.5, 40}}, 0xff00ff00);
    const std::vector<std::string> expected = {
        "............",  // the row above the canvas
        "............",  // 0
        "..##........",  // 1
        "...#.##.....",  // 2
        "...####.....",  // 3
        "....###.....",  // 4
        "....###.....",  // 5
        ".....##.....",  // 6
        ".....##.....",  // 7
        "......##....",  // 8
        ".......#....",  // 9
    };
    for (int y = -1; y < Height + Below; ++y) {
        CAPTURE(y);
        CHECK(row(y) == (y < Height ? expected[static_cast<std::size_t>(y + 1)] : std::string(Width + 6, '.')));
    }
    CHECK(buffer[(1 + 3) * Stride + 2 + 3] == 0xff00ff00);  // row 3, column 3, stored as given
}
