// The real program's line rate against a bare event pump's rate. The
// program is started as a person starts it (its start-up and main window,
// the device selection answered with Go, the data file chosen in the
// open-file dialog) and plays through GO on a board that takes every batch
// at once, so the engine never waits. The baseline is a process that does
// nothing but call processEvents() in a loop. The two run in child
// processes of their own, both kept running side by side and measured in
// turn, each in its thread's processor time: the machine's speed drifts
// from minute to minute, and a moment apart both meet the same machine.
// Each round is such a pair of processes. Both of Qt's event dispatchers
// are measured, glib's and Qt's own (QT_NO_GLIB=1), since Qt picks its
// dispatcher when it starts.
//
//   engine_rate_bench [--lines N] [--rounds R] [--turns T]
// The platform is the environment's: QT_QPA_PLATFORM=offscreen, or a
// display (xvfb-run -a engine_rate_bench).
#include "AcceptingBoard.h"
#include "ChildProcess.h"
#include "ProcessProbe.h"
#include "Statistics.h"
#include "Waveforms.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "StartedProgram.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double BoardLinesPerSecond = 125000;
constexpr double TargetRateShare = 0.95;  // the engine's line rate over the bare pump's call rate

struct Options {
    uint64_t lines = 100'000;  // per measurement
    int rounds = 30;           // pairs of child processes per dispatcher
    int turns = 8;             // measurements of each child in a round, taken in turn
};

// ---- In a child: one process, one dispatcher, measured when asked ----

// Time per pump call or per line, in nanoseconds of this thread's processor
// time and of wall time.
struct PerLine {
    double processorNs = 0, wallNs = 0;
};

PerLine Time(uint64_t lines, const std::function<void()> &loop)
{
    const double processorStart = ThreadProcessorSeconds();
    const double wallStart = WallSeconds();
    loop();
    return {(ThreadProcessorSeconds() - processorStart) * 1e9 / static_cast<double>(lines),
            (WallSeconds() - wallStart) * 1e9 / static_cast<double>(lines)};
}

// From inside the application's event loop, as the program's handlers run:
// warms up, says it is ready, then measures once for each line the parent
// sends and answers with the figures, until its input ends. The program's
// windows have settled by then (StartProgramAsAPerson); the bare loop shows
// none.
int MeasureInEventLoop(const std::function<PerLine(uint64_t)> &measure, uint64_t lines)
{
    QTimer::singleShot(0, [&] {
        measure(lines / 10);  // warms the caches and the file system
        std::printf("ready %s %s\n", QAbstractEventDispatcher::instance()->metaObject()->className(),
                    qPrintable(QGuiApplication::platformName()));
        std::fflush(stdout);
        // The parent's turn is awaited here, in a blocking read: nothing
        // else runs in this process meanwhile, so what one measurement
        // leaves behind is what the next finds.
        std::string command;
        while (std::getline(std::cin, command) && command == "measure") {
            const PerLine perLine = measure(lines);
            std::printf("measured %.2f %.2f\n", perLine.processorNs, perLine.wallNs);
            std::fflush(stdout);
        }
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}

int RunBarePump(int argc, char *argv[], uint64_t lines)
{
    QApplication application(argc, argv);
    return MeasureInEventLoop(
        [](uint64_t calls) {
            return Time(calls, [calls] {
                for (uint64_t i = 0; i < calls; ++i)
                    QCoreApplication::processEvents();
            });
        },
        lines);
}

int RunProgram(int argc, char *argv[], const std::string &waveform, uint64_t lines)
{
    QApplication application(argc, argv);
    AcceptingBoard board;
    const ScopedKestrixBackend inPlace(board);
    const ProgramWindows program = StartProgramAsAPerson(waveform);

    QPushButton *go = program.mainWindow->goBTN;
    const int status = MeasureInEventLoop(
        [go](uint64_t count) {
            // The program's own pump, counting lines to end the playback.
            // It counts before it dispatches, so that the dispatch is its
            // last call and made as a jump, as in the program's own pump
            // (ui-qt/StartUp.cpp): the dispatch then returns straight to the
            // engine, as it does in the program.
            uint64_t pumped = 0;
            const ScopedEventPump pump([&pumped, count] {
                if (++pumped >= count)
                    StopRequested = true;
                QCoreApplication::processEvents();
            });
            return Time(count, [go] { QTest::mouseClick(go, Qt::LeftButton); });
        },
        lines);
    std::printf("frames taken %llu\n", static_cast<unsigned long long>(board.framesTaken));
    return status == 0 && board.framesTaken > 0 ? 0 : 1;
}

// ---- In the parent: both dispatchers, bare pump and program in turn ----

// A child measuring the bare pump or the program, kept running for a round.
class MeasuredChild {
public:
    MeasuredChild(const std::string &self, const std::vector<std::string> &arguments,
                  const EnvironmentChange &environment, std::string what)
        : session_(self, arguments, {environment}), what_(std::move(what))
    {
    }

    // Waits until the child has started and warmed up; returns what it
    // said of its dispatcher and platform.
    std::string AwaitReady()
    {
        std::istringstream words(Expect("ready"));
        std::string word, className, platform;
        words >> word >> className >> platform;
        return className + ", " + platform;
    }

    PerLine Measure()
    {
        std::istringstream words(Expect("measured", "measure"));
        std::string word;
        PerLine perLine;
        words >> word >> perLine.processorNs >> perLine.wallNs;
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
            if (line.compare(0, word.size() + 1, word + ' ') != 0)
                throw std::runtime_error("it answered \"" + line + "\" where \"" + word + " ...\" was due");
            return line;
        } catch (const std::exception &error) {
            throw std::runtime_error("the measurement of " + what_ + ": " + error.what());
        }
    }

    ChildSession session_;
    std::string what_;
};

struct Dispatcher {
    const char *label;
    EnvironmentChange environment;
    std::string described;  // the class name and platform the children report
    std::vector<double> bareProcessor, bareWall, engineProcessor, engineWall;
    // The bare pump's time a call over the program's time a line, that is
    // the program's line rate over the bare pump's call rate: for each turn,
    // and for each round (the median of its turns).
    std::vector<double> turnShare, roundShare;

    void AddTurn(const PerLine &bare, const PerLine &engine)
    {
        bareProcessor.push_back(bare.processorNs);
        bareWall.push_back(bare.wallNs);
        engineProcessor.push_back(engine.processorNs);
        engineWall.push_back(engine.wallNs);
        turnShare.push_back(bare.processorNs / engine.processorNs);
    }
};

// One round: a bare pump and a program started side by side and measured
// in turn, which of them goes first alternating from turn to turn.
void RunRound(Dispatcher &dispatcher, const std::string &self, const std::string &waveform, const Options &options)
{
    const std::string lines = std::to_string(options.lines);
    MeasuredChild bare(self, {"--bare", lines}, dispatcher.environment,
                       std::string("the bare pump with ") + dispatcher.label);
    MeasuredChild program(self, {"--program", waveform, lines}, dispatcher.environment,
                          std::string("the program with ") + dispatcher.label);
    bare.AwaitReady();
    dispatcher.described = program.AwaitReady();
    const size_t firstTurn = dispatcher.turnShare.size();
    for (int turn = 0; turn < options.turns; ++turn) {
        PerLine bareTime, engineTime;
        if (turn % 2 == 0) {
            bareTime = bare.Measure();
            engineTime = program.Measure();
        } else {
            engineTime = program.Measure();
            bareTime = bare.Measure();
        }
        dispatcher.AddTurn(bareTime, engineTime);
    }
    bare.Finish();
    program.Finish();
    dispatcher.roundShare.push_back(
        Summarise({dispatcher.turnShare.begin() + static_cast<std::ptrdiff_t>(firstTurn), dispatcher.turnShare.end()})
            .median);
}

// "2101 (2062 to 2121) ns  = 475934 a second"
std::string TimeAndRate(const Summary &ns)
{
    char rate[64];
    std::snprintf(rate, sizeof rate, "  = %.0f a second", 1e9 / ns.median);
    return WithRange(ns, 0) + " ns" + rate;
}

void Report(const Dispatcher &d, const Options &options)
{
    const Summary bare = Summarise(d.bareProcessor), engine = Summarise(d.engineProcessor);
    const Summary share = Summarise(d.roundShare), turns = Summarise(d.turnShare);
    std::printf("\n%s (%s platform), %zu rounds of %d turns each: medians, with their range\n", d.label,
                d.described.c_str(), d.roundShare.size(), options.turns);
    std::printf("  processor time: bare pump a call %s\n", TimeAndRate(bare).c_str());
    std::printf("                  program a line   %s\n", TimeAndRate(engine).c_str());
    std::printf("  wall time:      bare pump a call %s\n", TimeAndRate(Summarise(d.bareWall)).c_str());
    std::printf("                  program a line   %s\n", TimeAndRate(Summarise(d.engineWall)).c_str());
    std::printf("  program's line rate / bare pump's call rate, processor time: per turn %s\n",
                WithRange(turns, 3).c_str());
    std::printf("  per round: %s (target at least %.2f): %s\n", WithRange(share, 3).c_str(), TargetRateShare,
                share.median >= TargetRateShare ? "met" : "MISSED");
    std::printf("  headroom over the board's 125,000 lines a second: program %.1fx, bare pump %.1fx (wall time: "
                "%.1fx, %.1fx)\n",
                1e9 / engine.median / BoardLinesPerSecond, 1e9 / bare.median / BoardLinesPerSecond,
                1e9 / Summarise(d.engineWall).median / BoardLinesPerSecond,
                1e9 / Summarise(d.bareWall).median / BoardLinesPerSecond);
}

int RunParent(const Options &options)
{
    // A child that ends early must end in an error message, not a SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const ScratchDirectory scratch;
    const std::string waveform = scratch.File("sine8.txt");
    WriteSineFile(waveform, 1000);

    std::vector<Dispatcher> dispatchers{
        {"glib's dispatcher", {"QT_NO_GLIB", false, ""}, {}, {}, {}, {}, {}, {}, {}},
        {"Qt's own dispatcher (QT_NO_GLIB=1)", {"QT_NO_GLIB", true, "1"}, {}, {}, {}, {}, {}, {}, {}},
    };
    std::printf("Program line rate: the real start-up and main window, the file chosen in its dialog, GO, 8-value\n"
                "lines, a device that takes every batch at once; against a bare processEvents() loop in a process\n"
                "of its own, running beside it and measured in turn. %llu lines a measurement, %d turns a round,\n"
                "%d rounds per dispatcher\n",
                static_cast<unsigned long long>(options.lines), options.turns, options.rounds);
    const std::string self = OwnExecutable();
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t i = 0; i < dispatchers.size(); ++i)
            RunRound(dispatchers[(i + round) % dispatchers.size()], self, waveform, options);
    }
    for (const Dispatcher &dispatcher : dispatchers)
        Report(dispatcher, options);
    const double glibLine = Summarise(dispatchers[0].engineProcessor).median;
    const double ownLine = Summarise(dispatchers[1].engineProcessor).median;
    std::printf("\nQt's own dispatcher / glib's, engine processor time a line: %.3f\n", ownLine / glibLine);
    return 0;
}

Options ReadOptions(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--lines")
            options.lines = std::strtoull(argv[i + 1], nullptr, 10);
        else if (name == "--rounds")
            options.rounds = std::atoi(argv[i + 1]);
        else if (name == "--turns")
            options.turns = std::atoi(argv[i + 1]);
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (options.lines == 0 || options.rounds < 1 || options.turns < 1)
        throw std::invalid_argument("--lines, --rounds and --turns take positive numbers");
    return options;
}

}  // namespace

int main(int argc, char *argv[])
{
    try {
        if (argc == 3 && std::string(argv[1]) == "--bare")
            return RunBarePump(argc, argv, std::strtoull(argv[2], nullptr, 10));
        if (argc == 4 && std::string(argv[1]) == "--program")
            return RunProgram(argc, argv, argv[2], std::strtoull(argv[3], nullptr, 10));
        return RunParent(ReadOptions(argc, argv));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "engine_rate_bench: %s\n", error.what());
        return 1;
    }
}
