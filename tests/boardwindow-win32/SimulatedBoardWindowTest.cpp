// The simulated board's Win32 window, headless under Wine: its title and
// its sentence for each reason the simulated board answers, what it shows
// of a board that has played a known file and of known device calls on a
// board whose clock the test moves by hand (its texts, what the empty scope
// says, and the traces' pixel columns in its picture), that it refreshes
// itself only while shown (hidden, ticks' time passing changes nothing),
// never activates, hides when closed, where it opens beside the main
// window, and that it lays itself out again at another DPI.
#include "boardwindow-win32/PlaceBeside.h"
#include "boardwindow-win32/SimulatedBoardWindow.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "tests/support/BoardWindowCases.h"
#include "text/Utf16.h"

#include <doctest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// The board on the test's clock, with the window that shows it.
struct ShownBoard : BoardOnTestClock {
    SimulatedBoardWindow window{board, KestrixChoice{}};
};

std::string Title(HWND window)
{
    wchar_t title[1024] = {};
    GetWindowTextW(window, title, 1024);
    return Utf8Text(title);
}

// Dispatches what is waiting, as the program's pump does.
void DispatchWaiting()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Dispatches for up to 30 seconds until `done` holds. The board's window
// may wait several seconds between refreshes where the machine is so busy
// that a refresh seems to take long.
template <typename Condition>
bool DispatchUntil(Condition done)
{
    for (int i = 0; i < 3000 && !done(); ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        DispatchWaiting();
    }
    return done();
}

// A trace read back as the 16-bit values its heights stand for, with
// repeats of one value (within half a step) counted once: the values in the
// order they were played.
std::vector<long> ValueRuns(const Trace &points, const PlotArea &plot)
{
    std::vector<long> runs;
    for (const TracePoint &point : points) {
        const double value = (plot.Bottom() - point.y) / plot.height * 65535.0;
        if (runs.empty() || std::abs(value - static_cast<double>(runs.back())) >= 0.5)
            runs.push_back(std::lround(value));
    }
    return runs;
}

// The traces of every channel stand for `runs` (the values in the order
// played), start `startsAt` of the way across and end at the plot's right
// edge, and the newest point is drawn in the channel's colour.
void CheckTraces(const SimulatedBoardWindow &window, const std::vector<std::vector<uint16_t>> &runs, double startsAt)
{
    const PlotArea plot = window.Plot();
    const RECT scope = window.ScopeRect();
    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        CAPTURE(channel);
        const Trace &trace = window.Traces()[channel];
        REQUIRE(trace.size() > 2);
        std::vector<long> expected;
        for (const std::vector<uint16_t> &values : runs)
            expected.push_back(values[channel]);
        CHECK(ValueRuns(trace, plot) == expected);
        CHECK((trace.front().x - plot.left) / plot.width == doctest::Approx(startsAt).epsilon(0.01));
        CHECK(trace.back().x > plot.Right() - 2);
        const int x = scope.left + static_cast<int>(std::floor(trace.back().x));
        const int y = scope.top + static_cast<int>(std::lround(trace.back().y));
        CHECK(window.PixelAt(x, y) == ChannelColour(channel));
    }
}

}  // namespace

TEST_CASE("the title says why the simulated board answers, in a few words")
{
    for (const WhyCase &c : WhyCases()) {
        CAPTURE(c.name);
        SimulatedBoard board([] { return int64_t{0}; });
        const SimulatedBoardWindow window(board, c.choice);
        CHECK(Title(window.Handle()) == c.title);
        CHECK(window.InUse() == c.inUse);
        CHECK(window.Texts().clock == "Clock: not set yet");
    }
}

// The real engine plays a file of 4096 lines, 3000 of the first values and
// 1096 of the second, twice over at 20 kHz into the board while its clock
// stands; then the board plays all it took. It took eight batches of 1023
// frames (the last frames of the second loop were never sent), so the ring
// ends on frame 8183: line 4087 of the second loop, after the last 8 lines
// of the first and the whole second loop up to it.
TEST_CASE("a played file: the texts and the traces")
{
    const std::vector<uint16_t> before = StepBefore();
    const std::vector<uint16_t> after = StepAfter();
    std::string text;
    for (int line = 0; line < 4096; ++line) {
        const std::vector<uint16_t> &values = line < 3000 ? before : after;
        for (std::size_t channel = 0; channel < DacCount; ++channel)
            text += (channel ? "," : "") + std::to_string(values[channel]);
        text += "\r\n";
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / (L"Welle äö " + std::to_wstring(GetCurrentProcessId()) + L".txt");
    std::ofstream(file, std::ios::binary) << text;
    DataFileName = Utf8Text(file.wstring());

    ShownBoard shown;
    const ScopedKestrixBackend inPlace(shown.board);
    int lines = 0;
    const ScopedEventPump pump([&] {
        if (++lines == 2 * 4096)
            StopRequested = true;
    });
    Play(20);
    shown.Elapse(10000);
    shown.window.Refresh();

    const BoardTexts &texts = shown.window.Texts();
    CHECK(texts.clock == "Clock: 20 kHz");
    CHECK(texts.output == "Output: open");
    CHECK(texts.span == "Scope: the latest 205 ms of output");
    CHECK(texts.valuesPerFrame == "Values per frame: 8");
    CHECK(texts.framesPlayed == "Frames played: 8184");
    CHECK(texts.queue == "Queue: 0 of 65536 values (0 frames)");
    CHECK(texts.underruns == "Underruns: 1");
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        CHECK(texts.dacs[channel] == "DAC " + std::to_string(channel) + ": " + std::to_string(after[channel]));
    CHECK(shown.window.QueueBarFilled() == 0);
    CheckTraces(shown.window, {after, before, after}, 0.0);
    std::filesystem::remove(file);
}

TEST_CASE("the traces of a step, for a full ring and one a quarter full")
{
    for (const TraceCase &c : TraceCases()) {
        CAPTURE(c.name);
        ShownBoard shown;
        const std::vector<uint16_t> before = StepBefore();
        const std::vector<uint16_t> after = StepAfter();
        Arrange(shown, c);
        shown.window.Refresh();
        CheckTraces(shown.window, {before, after}, c.startsAt);

        // Run dry, the outputs hold the second values, and the traces stay.
        const std::array<Trace, DacCount> drawn = shown.window.Traces();
        shown.Elapse(100000);
        shown.window.Refresh();
        CHECK(shown.window.Traces() == drawn);
        CHECK(shown.window.Texts().dacs[7] == "DAC 7: " + std::to_string(after[7]));
    }
}

TEST_CASE("the clock, the output, the values per frame, what the empty scope says and the counters")
{
    for (const ClockCase &c : ClockCases()) {
        CAPTURE(c.name);
        ShownBoard shown;
        Arrange(shown, c);
        shown.window.Refresh();
        CHECK(shown.window.Texts().clock == c.clock);
        CHECK(shown.window.Texts().output == c.output);
    }

    for (const ValuesPerFrameCase &c : ValuesPerFrameCases()) {
        CAPTURE(c.name);
        ShownBoard shown;
        Arrange(shown, c);
        shown.window.Refresh();
        CHECK(shown.window.Texts().valuesPerFrame == c.text);
    }

    for (const ScopeNoteCase &c : ScopeNoteCases()) {
        CAPTURE(c.name);
        ShownBoard shown;
        Arrange(shown, c);
        shown.window.Refresh();
        CHECK(shown.window.ScopeNote() == c.note);
    }

    for (const CounterCase &c : CounterCases()) {
        CAPTURE(c.name);
        ShownBoard shown;
        Arrange(shown, c);
        shown.window.Refresh();
        CHECK(shown.window.Texts().framesPlayed == c.played);
        CHECK(shown.window.Texts().queue == c.queue);
        CHECK(shown.window.Texts().underruns == c.underruns);
        const RECT bar = shown.window.QueueBarRect();
        const long inside = bar.right - bar.left - 2;
        CHECK(shown.window.QueueBarFilled() == static_cast<int>(inside * static_cast<long>(c.queuedValues) / 65536));
    }
}

TEST_CASE("it refreshes itself only while shown, never activates, and closing hides it")
{
    // The program's window, active, with the focus in its edit box.
    const HWND program = CreateWindowExW(0, L"EDIT", L"program", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
    REQUIRE(program);
    ShowWindow(program, SW_SHOW);
    SetActiveWindow(program);
    SetFocus(program);
    DispatchWaiting();
    REQUIRE(GetActiveWindow() == program);

    ShownBoard shown;
    const HWND board = shown.window.Handle();
    CHECK((GetWindowLongPtrW(board, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0);
    CHECK(GetWindow(board, GW_OWNER) == nullptr);
    shown.Open();
    shown.Send(8, 100, ChannelValues(1, 1));
    CHECK(!shown.window.Refreshing());

    shown.window.Show();
    CHECK(IsWindowVisible(board));
    CHECK(shown.window.Refreshing());
    CHECK(shown.window.Texts().framesPlayed == "Frames played: 0");
    DispatchWaiting();
    CHECK(GetActiveWindow() == program);
    CHECK(GetFocus() == program);

    // The timer refreshes it.
    shown.Elapse(60);
    CHECK(DispatchUntil([&] { return shown.window.Texts().framesPlayed == "Frames played: 60"; }));
    // A click on it leaves the activation where it was.
    CHECK(SendMessageW(board, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(board), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN))
          == MA_NOACTIVATE);
    CHECK(GetActiveWindow() == program);

    SendMessageW(board, WM_CLOSE, 0, 0);
    CHECK(IsWindow(board));
    CHECK(!IsWindowVisible(board));
    CHECK(!shown.window.Refreshing());
    // Hidden, it refreshes no more: its board plays on, and while the window
    // of another board, shown, refreshes twice from its timer (the budget
    // may hold a tick back for a while), it shows what it showed.
    shown.Elapse(40);
    ShownBoard other;
    other.Open();
    other.Send(8, 100, ChannelValues(1, 1));
    other.window.Show();
    for (const char *played : {"Frames played: 30", "Frames played: 60"}) {
        other.Elapse(30);
        CHECK(DispatchUntil([&] { return other.window.Texts().framesPlayed == played; }));
    }
    CHECK(shown.window.Texts().framesPlayed == "Frames played: 60");
    DestroyWindow(program);
}

// The main window as it stands at 96 and at 144 DPI (553 by 548 drawn, at
// 307,78, with its frame), the board's window at either DPI, on a screen of
// 1600 by 1000 with a task bar of 40 at its foot, and on smaller ones.
TEST_CASE("it opens beside the main window, inside the work area, clear of it where the screen has the room")
{
    struct Case {
        const char *name;
        SIZE size;
        RECT other, work;
        POINT at;
    };
    const RECT screen{0, 0, 1600, 960};
    const Case cases[] = {
        {"96 DPI: to the right", {690, 510}, {307, 78, 876, 665}, screen, {884, 78}},
        {"144 DPI: no side has the room; at the left edge, covering the least", {1020, 760}, {461, 117, 1307, 998},
         screen, {0, 117}},
        {"main window at the right: to its left", {690, 510}, {900, 78, 1500, 665}, screen, {202, 78}},
        {"a wide main window: below it", {690, 300}, {0, 0, 1500, 600}, screen, {0, 608}},
        {"a main window at the foot: above it", {690, 300}, {0, 500, 1500, 960}, screen, {0, 192}},
        {"kept inside a work area that is not at 0,0", {690, 510}, {1500, 300, 2400, 900},
         RECT{1000, 100, 2600, 1060}, {1000, 300}},
        {"a work area smaller than the window: its top left", {1700, 1100}, {307, 78, 876, 665}, screen, {0, 0}},
    };
    for (const Case &c : cases) {
        CAPTURE(c.name);
        const POINT at = PlaceBeside(c.size, c.other, c.work, 8);
        CHECK(at.x == c.at.x);
        CHECK(at.y == c.at.y);
    }
}

TEST_CASE("moved to a monitor of 144 DPI, it lays itself out at 1.5 times the size")
{
    ShownBoard shown;
    shown.Open();
    shown.Send(8, 4096, ChannelValues(100, 1000));
    shown.Elapse(4096);
    shown.window.Refresh();
    const RECT scopeAt96 = shown.window.ScopeRect();
    REQUIRE(shown.window.Dpi() == 96);
    RECT clientAt96{};
    GetClientRect(shown.window.Handle(), &clientAt96);

    RECT suggested{100, 100, 1100, 1000};
    SendMessageW(shown.window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    CHECK(shown.window.Dpi() == 144);
    const RECT scope = shown.window.ScopeRect();
    CHECK(scope.right - scope.left == (scopeAt96.right - scopeAt96.left) * 3 / 2);
    CHECK(scope.bottom - scope.top == 450);
    CHECK(shown.window.Plot().left == 72);
    RECT client{};
    GetClientRect(shown.window.Handle(), &client);
    CHECK(client.right > clientAt96.right * 14 / 10);
    CHECK(client.bottom > clientAt96.bottom * 14 / 10);
    // The traces follow the new plot to its right edge.
    CheckTraces(shown.window, {ChannelValues(100, 1000)}, 0.0);
}
