// What the simulated board's Win32 window costs a playback: the engine's
// line rate with the window hidden and with it shown, in alternating rounds
// of one run, through the real Play and the program's own message pump
// (ui-win32's, every waiting message through IsDialogMessageW). The board
// runs at its fastest clock so that its queue never fills and the engine
// never waits: the rate measured is the engine's own. Built for Windows and
// run under wine64, on Xvfb or headless with Wine's null graphics driver.
//
//     board_window_win32_bench.exe [lines per round] [rounds]
#include "bench/HiddenShownRounds.h"
#include "boardwindow-shared/RefreshBudget.h"
#include "boardwindow-win32/SimulatedBoardWindow.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "text/Utf16.h"
#include "ui-win32/MessagePump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <windows.h>

namespace {

constexpr uint64_t DefaultLinesPerRound = 100'000;
constexpr int DefaultRounds = 21;
constexpr int FastestSetting = static_cast<int>(SimulatedBoard::MaxClockHz / 1000);  // kHz: divisor 1

// Eight channels of a sine, a quarter turn apart, as an example file holds.
void WriteWaveform(const std::filesystem::path &path)
{
    std::ofstream file(path, std::ios::binary);
    constexpr int Lines = 1000;
    for (int line = 0; line < Lines; ++line) {
        for (int channel = 0; channel < 8; ++channel) {
            const double phase = 2 * std::numbers::pi * line / Lines + channel * std::numbers::pi / 4;
            file << (channel ? "," : "") << static_cast<int>(32767.5 + 32767.5 * std::sin(phase));
        }
        file << '\n';
    }
}

// The time the board's window spends on its own messages, by the steady
// clock (the one thread does nothing else meanwhile), and its repaints:
// its window procedure is wrapped for the run.
struct WindowMeter {
    WNDPROC original = nullptr;
    double seconds = 0;
    int paints = 0;
};
WindowMeter meter;

LRESULT CALLBACK MeteredProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
        ++meter.paints;
    const int64_t start = ClockNanoseconds();
    const LRESULT result = CallWindowProcW(meter.original, window, message, wParam, lParam);
    meter.seconds += static_cast<double>(ClockNanoseconds() - start) * 1e-9;
    return result;
}

}  // namespace

int main(int argc, char *argv[])
{
    const uint64_t linesPerRound = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : DefaultLinesPerRound;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : DefaultRounds;

    SimulatedBoard board;
    const ScopedKestrixBackend inPlace(board);
    SimulatedBoardWindow window(board, KestrixChoice{});
    meter.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MeteredProcedure)));

    const std::filesystem::path file = std::filesystem::temp_directory_path()
        / (L"board-window-bench-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
    WriteWaveform(file);
    DataFileName = Utf8Text(file.wstring());

    uint64_t lines = 0;
    const ScopedEventPump pump([&] {
        DispatchWaitingMessages();
        if (++lines >= linesPerRound)
            StopRequested = true;
    });

    // One playback of linesPerRound lines: its rate per second of wall time
    // and per second of the process's processor time, and what the window took.
    struct Run {
        double wallRate, processorRate, wallSeconds, processorSeconds, windowSeconds;
        int paints;
    };
    auto measure = [&](bool shown) {
        if (shown)
            window.Show();
        else
            ShowWindow(window.Handle(), SW_HIDE);
        DispatchWaitingMessages();
        lines = 0;
        const double windowBefore = meter.seconds;
        const int paintsBefore = meter.paints;
        const int64_t wallStart = ClockNanoseconds();
        const int64_t processorStart = ProcessorNanoseconds();
        Play(FastestSetting);
        const double processor = static_cast<double>(ProcessorNanoseconds() - processorStart) * 1e-9;
        const double wall = static_cast<double>(ClockNanoseconds() - wallStart) * 1e-9;
        return Run{static_cast<double>(lines) / wall, static_cast<double>(lines) / processor, wall, processor,
                   meter.seconds - windowBefore, meter.paints - paintsBefore};
    };

    measure(false);  // warms the caches and the file system
    std::printf("%llu lines of 8 values per round, board clock %.0f kHz, %d rounds\n",
                static_cast<unsigned long long>(linesPerRound), SimulatedBoard::MaxClockHz / 1000, rounds);
    HiddenShownRounds table("of the time");
    double shownWallSeconds = 0, windowSeconds = 0;
    int paints = 0;
    for (int round = 1; round <= rounds; ++round) {
        const Run shown = table.Round(measure);
        shownWallSeconds += shown.wallSeconds;
        windowSeconds += shown.windowSeconds;
        paints += shown.paints;
        table.PrintRound(shown.windowSeconds / shown.wallSeconds);
    }
    table.PrintMedians(windowSeconds / shownWallSeconds);

    std::printf("\nshown/hidden, median of the rounds: %.1f%% of the line rate per processor second, "
                "%.1f%% per wall second (target at least 95%%)\n",
                100 * table.ProcessorRatio(), 100 * table.WallRatio());
    std::printf("the window's own messages took %.2f%% of the shown runs' time; it repainted %.1f times a second\n",
                100 * windowSeconds / shownWallSeconds, paints / shownWallSeconds);
    std::printf("board: %llu frames played, %llu underruns\n",
                static_cast<unsigned long long>(board.State().framesPlayed),
                static_cast<unsigned long long>(board.State().underruns));

    std::filesystem::remove(file);
    return table.ProcessorRatio() >= 0.95 ? 0 : 1;
}
