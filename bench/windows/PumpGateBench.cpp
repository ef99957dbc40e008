// What the gate before the engine's pump gives the Windows program under
// Wine, where every look at the message queue is a round trip to the Wine
// server: the program's line rate with its pump as it is, looking at the
// queue only once QueueLookInterval has passed, against a pump that looks
// after every line; and, on the simulated board at 125 kHz, how many
// frames each plays in the same time and how often the board's queue runs
// dry. The program is started as a person starts it (its start-up with
// the simulated board's window, Go in the device selection, the data file
// chosen in the open-file dialog), the slider moved to 125 kHz and GO
// clicked; both pumps run in the one process, in turn.
//
//   pump_gate_bench [lines] [rounds] [seconds]   (2,000,000, 7 and 30 unless given)
// Under Wine: wine64 pump_gate_bench.exe, headless or on a display.
#include "ProcessorTime.h"
#include "StartedProgram.h"
#include "bench/AcceptingBoard.h"
#include "bench/Statistics.h"
#include "bench/Waveforms.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "ui-win32/MessagePump.h"
#include "windowbase-win32/ErrorBox.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int FastestSetting = 125;  // kHz, the slider at its end
constexpr double BoardLinesPerSecond = FastestSetting * 1000.0;

struct Options {
    uint64_t lines = 2'000'000;  // per measurement of the line rate, gated
    int rounds = 7;              // of the line rate, each pump once
    double seconds = 30;         // on the simulated board, each pump once
};

enum class Pump { Gated, EveryLine };
const char *Name(Pump pump) { return pump == Pump::Gated ? "gated (the program's)" : "a look after every line"; }

// GO clicked with the slider at 125 kHz, the pump `pump` after every line,
// until `stop` says so; returns the lines played.
uint64_t PlayThroughGo(const ProgramWindows &program, Pump pump, const std::function<bool(uint64_t)> &stop)
{
    uint64_t lines = 0;
    const ScopedEventPump inPlace([&] {
        if (stop(++lines))
            StopRequested = true;
        if (pump == Pump::Gated)
            DispatchWaitingMessagesAfterLine();
        else
            DispatchWaitingMessages();
    });
    SendMessageW(program.mainWindow->goBTN, BM_CLICK, 0, 0);
    return lines;
}

void MoveSliderToEnd(const ProgramWindows &program)
{
    HWND slider = program.mainWindow->TrackBar1;
    SendMessageW(slider, TBM_SETPOS, TRUE, FastestSetting);
    SendMessageW(program.mainWindow->hwnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, FastestSetting),
                 reinterpret_cast<LPARAM>(slider));
}

// The line rate on a board that takes every batch at once, so that the
// engine never waits: per second of wall time and of processor time.
struct Rates {
    std::vector<double> wall, processor;
};

void MeasureLineRate(const ProgramWindows &program, Pump pump, uint64_t count, Rates &rates)
{
    AcceptingBoard board;
    const ScopedKestrixBackend inPlace(board);
    const double wallStart = WallSeconds(), processorStart = ProcessProcessorSeconds();
    const uint64_t lines = PlayThroughGo(program, pump, [count](uint64_t played) { return played >= count; });
    const double lineCount = static_cast<double>(lines);
    rates.wall.push_back(lineCount / (WallSeconds() - wallStart));
    rates.processor.push_back(lineCount / (ProcessProcessorSeconds() - processorStart));
}

// `seconds` of playback on the simulated board at 125 kHz.
struct BoardRun {
    double seconds = 0;
    uint64_t lines = 0, framesPlayed = 0, underruns = 0;
    size_t queuedValues = 0;
};

BoardRun PlayOnSimulatedBoard(const ProgramWindows &program, SimulatedBoard &board, Pump pump, double seconds)
{
    BoardRun run;
    SimulatedBoardState start;
    double startTime = 0;
    run.lines = PlayThroughGo(program, pump, [&](uint64_t played) {
        // The board's figures from the first line on: the dry spell after
        // the previous run is the board's, not this run's.
        if (played == 1) {
            start = board.State();
            startTime = WallSeconds();
            return false;
        }
        if (played % 1024 != 0 || WallSeconds() - startTime < seconds)
            return false;
        const SimulatedBoardState end = board.State();
        run.seconds = WallSeconds() - startTime;
        run.framesPlayed = end.framesPlayed - start.framesPlayed;
        run.underruns = end.underruns - start.underruns;
        run.queuedValues = end.queuedValues;
        return true;
    });
    return run;
}

void PrintRates(const char *what, const std::vector<double> &rates)
{
    const Summary summary = Summarise(rates);
    std::printf("    %-26s %s lines a second, %.1fx the board's 125,000\n", what, WithRange(summary, 0).c_str(),
                summary.median / BoardLinesPerSecond);
}

int Run(const Options &options)
{
    // An error box would wait for a click that never comes.
    const ScopedErrorReporter noBox([](HWND, const std::string &message) {
        std::fprintf(stderr, "pump_gate_bench: the program reported: %s\n", message.c_str());
        std::fflush(stderr);
        ExitProcess(1);
    });
    SimulatedBoard *board = ActiveSimulatedBoard();
    if (!board)
        throw std::runtime_error("a Kestrix.dll was found; the benchmark needs the simulated board");
    const ScratchDirectory scratch;
    const std::string waveform = scratch.File("sine8.txt");
    WriteSineFile(waveform, 1000);
    const ProgramWindows program = StartProgramAsAPerson(waveform);
    MoveSliderToEnd(program);

    std::printf("The Windows program's pump under Wine, gated (a look at the queue once %lld us have passed since "
                "the last)\nagainst a look after every line: the real start-up, the simulated board's window "
                "shown, the file chosen\nin its dialog, the slider at 125 kHz, GO; 8-value lines. Both in this "
                "one process, in turn.\n\n",
                static_cast<long long>(QueueLookInterval.count() / 1000));
    std::printf("Line rate on a board that takes every batch at once: %d rounds of %llu lines gated and %llu with "
                "a look a line\n",
                options.rounds, static_cast<unsigned long long>(options.lines),
                static_cast<unsigned long long>(options.lines / 100));
    std::fflush(stdout);
    Rates gated, everyLine;
    for (int round = 0; round < options.rounds; ++round) {
        // Which goes first alternates, so that neither meets the machine's drift alone.
        for (const Pump pump : round % 2 ? std::vector{Pump::EveryLine, Pump::Gated}
                                         : std::vector{Pump::Gated, Pump::EveryLine}) {
            if (pump == Pump::Gated)
                MeasureLineRate(program, pump, options.lines, gated);
            else
                MeasureLineRate(program, pump, options.lines / 100, everyLine);
        }
    }
    std::printf("  per second of wall time:\n");
    PrintRates(Name(Pump::Gated), gated.wall);
    PrintRates(Name(Pump::EveryLine), everyLine.wall);
    std::printf("  per second of the process's processor time:\n");
    PrintRates(Name(Pump::Gated), gated.processor);
    PrintRates(Name(Pump::EveryLine), everyLine.processor);
    std::printf("  gated over a look a line, wall time: %.1fx\n\n",
                Summarise(gated.wall).median / Summarise(everyLine.wall).median);

    std::printf("The simulated board at 125 kHz, %.0f s with each pump:\n", options.seconds);
    std::fflush(stdout);
    uint64_t gatedUnderruns = 0;
    for (const Pump pump : {Pump::Gated, Pump::EveryLine}) {
        const BoardRun run = PlayOnSimulatedBoard(program, *board, pump, options.seconds);
        std::printf("  %-26s %.0f lines a second, the board played %.0f frames a second, %llu underruns in "
                    "%.1f s, %zu values queued at the end\n",
                    Name(pump), static_cast<double>(run.lines) / run.seconds,
                    static_cast<double>(run.framesPlayed) / run.seconds,
                    static_cast<unsigned long long>(run.underruns), run.seconds, run.queuedValues);
        std::fflush(stdout);
        if (pump == Pump::Gated)
            gatedUnderruns = run.underruns;
    }
    std::printf("  the program's pump (gated) kept the board fed: %s\n", gatedUnderruns == 0 ? "met" : "MISSED");
    return 0;
}

// Each option in its place, where given: lines, rounds, seconds.
Options ReadOptions(int argc, char *argv[])
{
    Options options;
    if (argc > 1)
        options.lines = std::strtoull(argv[1], nullptr, 10);
    if (argc > 2)
        options.rounds = std::atoi(argv[2]);
    if (argc > 3)
        options.seconds = std::atof(argv[3]);
    if (argc > 4 || options.lines < 100 || options.rounds < 1 || !(options.seconds > 0))
        throw std::invalid_argument("usage: pump_gate_bench [lines, 100 or more] [rounds] [seconds]");
    return options;
}

}  // namespace

int main(int argc, char *argv[])
{
    // A failure must end with its message on the console, never wait for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    try {
        return Run(ReadOptions(argc, argv));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "pump_gate_bench: %s\n", error.what());
        return 1;
    }
}
