// The Windows program's line rate against a bare message pump's rate, as
// ../EngineRateBench.cpp measures the Qt program's. The program is started
// as a person starts it (its start-up and main window, Go in the device
// selection, the data file chosen in the open-file dialog) and plays
// through GO on a board that takes every batch at once, so the engine never
// waits. The baseline is a process with one window that does nothing but
// dispatch the messages waiting, as the program's pump does after every
// line. The two run in child processes of their own, both kept running side
// by side and measured in turn, each in its process's processor time: the
// machine's speed drifts from minute to minute, and a moment apart both
// meet the same machine. Each round is such a pair of processes.
//
//   engine_rate_bench [--lines N] [--rounds R] [--turns T]
// Under Wine: wine64 engine_rate_bench.exe, headless or on a display.
#include "ProcessorTime.h"
#include "StartedProgram.h"
#include "bench/AcceptingBoard.h"
#include "bench/ChildProcess.h"
#include "bench/Statistics.h"
#include "bench/Waveforms.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "text/Utf16.h"
#include "ui-win32/MessagePump.h"
#include "windowbase-win32/ErrorBox.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double BoardLinesPerSecond = 125000;
constexpr double TargetRateShare = 0.9;  // the program's line rate over the bare pump's call rate
// The engine alone takes a small part of a dispatch's time: it plays this
// many times the lines, so that its time stands well clear of the clock's
// steps (Wine counts processor time in 10 ms ticks).
constexpr uint64_t EngineLinesFactor = 100;

struct Options {
    uint64_t lines = 50'000;  // per measurement, about a second of processor time each
    int rounds = 10;          // pairs of child processes
    int turns = 6;            // measurements of each child in a round, taken in turn
};

// ---- In a child: one process, measured when asked ----

// Time per pump call or per line, in nanoseconds: the process's processor
// time (the figure judged), the measuring thread's, and wall time.
struct PerLine {
    double processNs = 0, threadNs = 0, wallNs = 0;
};

PerLine Time(uint64_t lines, const std::function<void()> &loop)
{
    const double processStart = ProcessProcessorSeconds(), threadStart = ThreadProcessorSeconds();
    const double wallStart = WallSeconds();
    loop();
    const double perLine = 1e9 / static_cast<double>(lines);
    return {(ProcessProcessorSeconds() - processStart) * perLine, (ThreadProcessorSeconds() - threadStart) * perLine,
            (WallSeconds() - wallStart) * perLine};
}

// What the measuring timer runs, once, from inside the process's event loop.
std::function<void()> measuringTurns;

void CALLBACK RunMeasuringTurns(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    measuringTurns();
}

// The measurements a child takes when asked, by the command that asks.
using Measurements = std::map<std::string, std::function<PerLine()>>;

// From inside the event loop, as the program's handlers run: runs
// `warmUp`, says it is ready, then takes the measurement each line the
// parent sends names and answers with the figures, until its input ends;
// then `endLoop`. The program's windows have settled by then
// (StartProgramAsAPerson).
int MeasureInEventLoop(const std::function<void()> &warmUp, const Measurements &measurements,
                       const std::function<int()> &runLoop, const std::function<void()> &endLoop)
{
    measuringTurns = [&] {
        warmUp();
        std::printf("ready\n");
        std::fflush(stdout);
        // The parent's turn is awaited here, in a blocking read: nothing
        // else runs in this process meanwhile, so what one measurement
        // leaves behind is what the next finds.
        std::string command;
        while (std::getline(std::cin, command) && measurements.count(command)) {
            const PerLine perLine = measurements.at(command)();
            std::printf("measured %.2f %.2f %.2f\n", perLine.processNs, perLine.threadNs, perLine.wallNs);
            std::fflush(stdout);
        }
        endLoop();
    };
    if (!SetTimer(nullptr, 0, USER_TIMER_MINIMUM, RunMeasuringTurns))
        throw std::runtime_error("cannot set the measuring timer");
    return runLoop();
}

// The bare pump: every message waiting dispatched, as the program's pump
// does after each line, and nothing else.
void DispatchWaitingBare()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A shown top-level window of a class of its own, so that the bare pump's
// queue has a window as the program's has.
HWND ShowBareWindow()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BarePump";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, L"BarePump", L"Bare pump", WS_OVERLAPPEDWINDOW, 307, 78, 561, 560, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        throw std::runtime_error("cannot make the bare pump's window (error " + std::to_string(GetLastError()) + ")");
    ShowWindow(window, SW_SHOW);
    return window;
}

int RunBareLoop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

int RunBarePump(uint64_t lines)
{
    ShowBareWindow();
    const ULONGLONG settled = GetTickCount64() + 300;
    while (GetTickCount64() < settled)
        DispatchWaitingBare();
    const auto measure = [](uint64_t calls) {
        return Time(calls, [calls] {
            for (uint64_t i = 0; i < calls; ++i)
                DispatchWaitingBare();
        });
    };
    return MeasureInEventLoop([&] { measure(lines / 10); }, {{"measure", [&] { return measure(lines); }}},
                              RunBareLoop, [] { PostQuitMessage(0); });
}

int RunProgram(const std::string &waveform, uint64_t lines)
{
    // An error box would wait for a click that never comes: the message
    // ends this child instead, and the parent shows it.
    const ScopedErrorReporter noBox([](HWND, const std::string &message) {
        std::fprintf(stderr, "engine_rate_bench: the program reported: %s\n", message.c_str());
        std::fflush(stderr);
        ExitProcess(1);
    });
    AcceptingBoard board;
    const ScopedKestrixBackend inPlace(board);
    const ProgramWindows program = StartProgramAsAPerson(waveform);

    HWND go = program.mainWindow->goBTN;
    // GO clicked, `count` lines played: the engine runs nested in the
    // click's handler, as it does for a person. The pump counts the lines
    // to end the playback, then makes the program's own dispatch, or none
    // where only the engine is measured. It counts before it dispatches, so
    // that the dispatch is its last call, as in the program, where the pump
    // is the dispatch.
    const auto playThroughGo = [go](uint64_t count, bool dispatch) {
        uint64_t pumped = 0;
        const ScopedEventPump pump([&pumped, count, dispatch] {
            if (++pumped >= count)
                StopRequested = true;
            if (dispatch)
                DispatchWaitingMessages();
        });
        return Time(count, [go] { SendMessageW(go, BM_CLICK, 0, 0); });
    };
    const int status = MeasureInEventLoop([&] { playThroughGo(lines / 10, true); },
                                          {{"measure", [&] { return playThroughGo(lines, true); }},
                                           {"engine", [&] { return playThroughGo(lines * EngineLinesFactor, false); }}},
                                          RunMessageLoop, TerminateApplication);
    std::printf("frames taken %llu\n", static_cast<unsigned long long>(board.framesTaken));
    return status == 0 && board.framesTaken > 0 ? 0 : 1;
}

// ---- In the parent: the bare pump and the program in turn ----

// A child measuring the bare pump or the program, kept running for a round.
class MeasuredChild {
public:
    MeasuredChild(const std::string &self, const std::vector<std::string> &arguments, std::string what)
        : session_(self, arguments), what_(std::move(what))
    {
    }

    // Waits until the child has started and warmed up.
    void AwaitReady() { Expect("ready"); }

    // Takes the measurement `command` names ("measure", or "engine" for the
    // program's engine alone).
    PerLine Measure(const std::string &command = "measure")
    {
        std::istringstream words(Expect("measured", command));
        std::string word;
        PerLine perLine;
        words >> word >> perLine.processNs >> perLine.threadNs >> perLine.wallNs;
        return perLine;
    }

    void Finish()
    {
        const ChildResult result = session_.Finish();
        if (result.exitCode != 0)
            throw std::runtime_error("the measurement of " + what_ + " failed:\n" + result.output);
    }

private:
    // The child's next line, which must start with `word`; asks `command`
    // first when one is given.
    std::string Expect(const std::string &word, const std::string &command = {})
    {
        try {
            const std::string line = command.empty() ? session_.ReadLine() : session_.Ask(command);
            if (line.compare(0, word.size(), word) != 0)
                throw std::runtime_error("it answered \"" + line + "\" where \"" + word + " ...\" was due");
            return line;
        } catch (const std::exception &error) {
            throw std::runtime_error("the measurement of " + what_ + ": " + error.what());
        }
    }

    ChildSession session_;
    std::string what_;
};

struct Figures {
    std::vector<double> bareProcess, bareThread, bareWall, programProcess, programThread, programWall;
    // The program's time a line with the pump dispatching nothing, and the
    // program's time a line over the bare pump's a call, for each turn.
    std::vector<double> engineAlone, added;
    // The bare pump's processor time a call over the program's a line, that
    // is the program's line rate over the bare pump's call rate: for each
    // turn, and for each round (the median of its turns).
    std::vector<double> turnShare, roundShare;

    void AddTurn(const PerLine &bare, const PerLine &program, const PerLine &engine)
    {
        engineAlone.push_back(engine.processNs);
        added.push_back(program.processNs - bare.processNs);
        bareProcess.push_back(bare.processNs);
        bareThread.push_back(bare.threadNs);
        bareWall.push_back(bare.wallNs);
        programProcess.push_back(program.processNs);
        programThread.push_back(program.threadNs);
        programWall.push_back(program.wallNs);
        turnShare.push_back(bare.processNs / program.processNs);
    }
};

// One round: a bare pump and a program started side by side and measured
// in turn, which of them goes first alternating from turn to turn (and
// from round to round, so that an odd number of turns favours neither).
void RunRound(Figures &figures, int round, const std::string &self, const std::string &waveform,
              const Options &options)
{
    const std::string lines = std::to_string(options.lines);
    MeasuredChild bare(self, {"--bare", lines}, "the bare pump");
    MeasuredChild program(self, {"--program", waveform, lines}, "the program");
    bare.AwaitReady();
    program.AwaitReady();
    const size_t firstTurn = figures.turnShare.size();
    for (int turn = 0; turn < options.turns; ++turn) {
        PerLine bareTime, programTime;
        if ((turn + round) % 2 == 0) {
            bareTime = bare.Measure();
            programTime = program.Measure();
        } else {
            programTime = program.Measure();
            bareTime = bare.Measure();
        }
        figures.AddTurn(bareTime, programTime, program.Measure("engine"));
    }
    bare.Finish();
    program.Finish();
    const auto thisRound = [firstTurn](const std::vector<double> &values) {
        return Summarise({values.begin() + static_cast<std::ptrdiff_t>(firstTurn), values.end()}).median;
    };
    figures.roundShare.push_back(thisRound(figures.turnShare));
    // Each round as it ends, so that a long run shows how the machine drifts.
    std::printf("round %d: share %.3f; bare pump a call %.0f ns, program a line %.0f ns, engine alone %.1f ns\n",
                round + 1, figures.roundShare.back(), thisRound(figures.bareProcess), thisRound(figures.programProcess),
                thisRound(figures.engineAlone));
    std::fflush(stdout);
}

// "2101 (2062 to 2121) ns  = 475934 a second"
std::string TimeAndRate(const std::vector<double> &ns)
{
    const Summary summary = Summarise(ns);
    char rate[64];
    std::snprintf(rate, sizeof rate, "  = %.0f a second", 1e9 / summary.median);
    return WithRange(summary, 0) + " ns" + rate;
}

void Report(const Figures &f, const Options &options)
{
    const Summary share = Summarise(f.roundShare), turns = Summarise(f.turnShare);
    const double bare = Summarise(f.bareProcess).median, program = Summarise(f.programProcess).median;
    std::printf("\n%zu rounds of %d turns each: medians, with their range\n", f.roundShare.size(), options.turns);
    std::printf("  process's processor time: bare pump a call %s\n", TimeAndRate(f.bareProcess).c_str());
    std::printf("                            program a line   %s\n", TimeAndRate(f.programProcess).c_str());
    std::printf("  measuring thread's:       bare pump a call %s\n", TimeAndRate(f.bareThread).c_str());
    std::printf("                            program a line   %s\n", TimeAndRate(f.programThread).c_str());
    std::printf("  wall time:                bare pump a call %s\n", TimeAndRate(f.bareWall).c_str());
    std::printf("                            program a line   %s\n", TimeAndRate(f.programWall).c_str());
    std::printf("  the program's time a line over the bare pump's a call: %s ns; its engine alone (GO, a pump that\n"
                "  dispatches nothing): %s ns a line\n",
                WithRange(Summarise(f.added), 0).c_str(), WithRange(Summarise(f.engineAlone), 1).c_str());
    std::printf("  program's line rate / bare pump's call rate, process's processor time: per turn %s\n",
                WithRange(turns, 3).c_str());
    std::printf("  headroom over the board's 125,000 lines a second: program %.1fx, bare pump %.1fx\n",
                1e9 / program / BoardLinesPerSecond, 1e9 / bare / BoardLinesPerSecond);
    std::printf("  per round: %s (target at least %.2f): %s\n", WithRange(share, 3).c_str(), TargetRateShare,
                share.median >= TargetRateShare ? "met" : "MISSED");
}

int RunParent(const Options &options)
{
    const ScratchDirectory scratch;
    const std::string waveform = scratch.File("sine8.txt");
    WriteSineFile(waveform, 1000);

    std::printf("Windows program line rate: the real start-up and main window, the file chosen in its dialog, GO,\n"
                "8-value lines, a device that takes every batch at once; against a bare message pump in a process\n"
                "of its own, running beside it and measured in turn. %llu lines a measurement, %d turns a round,\n"
                "%d rounds\n",
                static_cast<unsigned long long>(options.lines), options.turns, options.rounds);
    std::fflush(stdout);
    const std::string self = OwnExecutable();
    Figures figures;
    for (int round = 0; round < options.rounds; ++round)
        RunRound(figures, round, self, waveform, options);
    Report(figures, options);
    return 0;
}

Options ReadOptions(const std::vector<std::string> &arguments)
{
    Options options;
    for (size_t i = 0; i + 1 < arguments.size(); i += 2) {
        const std::string &name = arguments[i];
        if (name == "--lines")
            options.lines = std::strtoull(arguments[i + 1].c_str(), nullptr, 10);
        else if (name == "--rounds")
            options.rounds = std::atoi(arguments[i + 1].c_str());
        else if (name == "--turns")
            options.turns = std::atoi(arguments[i + 1].c_str());
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (arguments.size() % 2 != 0)
        throw std::invalid_argument("option " + arguments.back() + " needs a value");
    if (options.lines == 0 || options.rounds < 1 || options.turns < 1)
        throw std::invalid_argument("--lines, --rounds and --turns take positive numbers");
    return options;
}

}  // namespace

// Arguments come as UTF-16, so that a path in any script reaches the program intact.
int wmain(int argc, wchar_t *argv[])
{
    // A failure must end with its message on the console, never wait for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    try {
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i)
            arguments.push_back(Utf8Text(argv[i]));
        if (arguments.size() == 2 && arguments[0] == "--bare")
            return RunBarePump(std::strtoull(arguments[1].c_str(), nullptr, 10));
        if (arguments.size() == 3 && arguments[0] == "--program")
            return RunProgram(arguments[1], std::strtoull(arguments[2].c_str(), nullptr, 10));
        return RunParent(ReadOptions(arguments));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "engine_rate_bench: %s\n", error.what());
        return 1;
    }
}
