// The console player's line rate against the board's top demand of 125,000
// lines a second and against the window's rate, side by side in one
// process: the engine with tarvex-cli's own pump, with the window's pump
// (Qt's event dispatch, the program's main window shown), and with a
// pump that only counts (the core alone, the ceiling); and with the
// window's pump behind the gate the Windows program's has, which lets it
// look at the events only once 0.96 ms have passed since its last look,
// to show what the same gate would give the Qt program. The device takes
// every batch at once, so the engine never waits. Measured in this thread's
// processor time, the three in turn, in a rotating order.
//
//   console_rate_bench [--lines N] [--rounds R]
// The platform is the environment's: QT_QPA_PLATFORM=offscreen, or a display.
#include "AcceptingBoard.h"
#include "ProcessProbe.h"
#include "Statistics.h"
#include "Waveforms.h"
#include "cli/ConsolePump.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "StartedProgram.h"

#include <QApplication>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double BoardLinesPerSecond = 125000;
constexpr double TargetTimesDemand = 40;
constexpr int FastestSetting = 125;  // kHz

// Processor nanoseconds a line for `lines` lines played with `pump`, which
// is told how many lines have gone and must set StopRequested at the end.
double TimePlay(uint64_t lines, const std::function<void(uint64_t)> &pump)
{
    uint64_t pumped = 0;
    const ScopedEventPump installed([&] { pump(++pumped); });
    const double start = ThreadProcessorSeconds();
    Play(FastestSetting);
    return (ThreadProcessorSeconds() - start) * 1e9 / static_cast<double>(lines);
}

double TimeConsole(uint64_t lines)
{
    // As tarvex-cli play runs it, with a deadline and without a status line
    // (stderr is no terminal here); the count only ends the measurement.
    const std::atomic<bool> noStop{false};
    ConsolePump console(noStop, SteadyClock::now() + std::chrono::hours(1), nullptr);
    return TimePlay(lines, [&](uint64_t pumped) {
        console();
        if (pumped >= lines)
            StopRequested = true;
    });
}

double TimeWindow(uint64_t lines)
{
    return TimePlay(lines, [&](uint64_t pumped) {
        QCoreApplication::processEvents();
        if (pumped >= lines)
            StopRequested = true;
    });
}

double TimeWindowGated(uint64_t lines)
{
    // The Windows program's interval (ui-win32/MessagePump.h), which Wine's
    // cost of a look at the message queue sets.
    constexpr auto Interval = std::chrono::microseconds(960);
    auto lastLook = std::chrono::steady_clock::now() - std::chrono::hours(1);
    return TimePlay(lines, [&](uint64_t pumped) {
        if (const auto now = std::chrono::steady_clock::now(); now - lastLook >= Interval) {
            lastLook = now;
            QCoreApplication::processEvents();
        }
        if (pumped >= lines)
            StopRequested = true;
    });
}

double TimeCoreAlone(uint64_t lines)
{
    return TimePlay(lines, [&](uint64_t pumped) {
        if (pumped >= lines)
            StopRequested = true;
    });
}

struct Player {
    const char *label;
    double (*time)(uint64_t);
    std::vector<double> nsPerLine;
};

void Report(const Player &player, double coreNs)
{
    const Summary ns = Summarise(player.nsPerLine);
    const double rate = 1e9 / ns.median;
    std::printf("  %-34s %8.1f ns a line (%.1f to %.1f)  %11.0f lines/s  %6.1fx the board's demand  %5.1f%% of the "
                "core's rate\n",
                player.label, ns.median, ns.lowest, ns.highest, rate, rate / BoardLinesPerSecond,
                100 * coreNs / ns.median);
}

}  // namespace

int main(int argc, char *argv[])
{
    uint64_t lines = 5'000'000;
    int rounds = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--lines")
            lines = std::strtoull(argv[i + 1], nullptr, 10);
        else if (name == "--rounds")
            rounds = std::atoi(argv[i + 1]);
    }
    if (lines == 0 || rounds <= 0 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: console_rate_bench [--lines N] [--rounds R]\n");
        return 2;
    }

    QApplication application(argc, argv);
    AcceptingBoard board;
    const ScopedKestrixBackend inPlace(board);
    const ScratchDirectory scratch;
    DataFileName = scratch.File("sine8.txt");
    WriteSineFile(DataFileName, 1000);
    // The program's own windows, started as a person starts them, so that
    // the window's pump has what it has in the program.
    const ProgramWindows program = StartProgramAsAPerson();

    std::array<Player, 4> players{{
        {"tarvex-cli (its console pump)", TimeConsole, {}},
        {"the window (Qt's event pump)", TimeWindow, {}},
        {"the core alone (a counting pump)", TimeCoreAlone, {}},
        {"the window, gated as on Windows", TimeWindowGated, {}},
    }};
    // The window's pump is some hundred times slower: fewer of its lines
    // take about as long.
    const uint64_t windowLines = std::max<uint64_t>(lines / 50, 1000);
    for (Player &player : players)
        player.time(std::max<uint64_t>(lines / 20, 1000));  // warms caches and the file system
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < players.size(); ++i) {
            Player &player = players[(i + static_cast<size_t>(round)) % players.size()];
            player.nsPerLine.push_back(player.time(player.time == TimeWindow ? windowLines : lines));
        }
    }

    std::printf("Console player line rate: Play with 8-value lines at %d kHz, a device that takes every batch at "
                "once; %llu lines a measurement (%llu for the window), %d rounds, processor time of this thread; "
                "medians with their range\n",
                FastestSetting, static_cast<unsigned long long>(lines), static_cast<unsigned long long>(windowLines),
                rounds);
    const double coreNs = Summarise(players[2].nsPerLine).median;
    for (const Player &player : players)
        Report(player, coreNs);
    const double console = 1e9 / Summarise(players[0].nsPerLine).median;
    const double window = 1e9 / Summarise(players[1].nsPerLine).median;
    std::printf("tarvex-cli / the window, lines a second: %.1f\n", console / window);
    std::printf("the window gated / as it is, lines a second: %.1f\n",
                Summarise(players[1].nsPerLine).median / Summarise(players[3].nsPerLine).median);
    std::printf("tarvex-cli against the board's top demand: %.1fx (target at least %.0fx): %s\n",
                console / BoardLinesPerSecond, TargetTimesDemand,
                console / BoardLinesPerSecond >= TargetTimesDemand ? "met" : "MISSED");
    std::printf("frames taken %llu\n", static_cast<unsigned long long>(board.framesTaken));
    return 0;
}
