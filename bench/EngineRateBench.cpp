// The real program's line rate against a bare event pump's rate. The
// program is started as a person starts it (its start-up and main window,
// the device selection answered with Go, the data file chosen in the
// open-file dialog) and plays through GO on a board that takes every batch
// at once, so the engine never waits. The baseline is a process that does
// nothing but call processEvents() in a loop. The two run in child
// processes of their own, interleaved, each measured in its thread's
// processor time; each round pairs one of each. Both of Qt's event
// dispatchers are measured, glib's and Qt's own (QT_NO_GLIB=1), since Qt
// picks its dispatcher when it starts.
//
//   engine_rate_bench [--lines N] [--rounds R]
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

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double BoardLinesPerSecond = 125000;
constexpr double TargetRateShare = 0.95;  // the engine's line rate over the bare pump's call rate
constexpr int MeasurementsPerChild = 4;

struct Options {
    uint64_t lines = 250'000;  // per measurement
    int rounds = 5;            // pairs of child processes per dispatcher
};

// ---- In a child: one process, one dispatcher, measured ----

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

// Runs `measure` from inside the application's event loop, as the program's
// handlers run, prints each measurement and ends the loop.
int MeasureInEventLoop(const std::function<PerLine(uint64_t)> &measure, uint64_t lines)
{
    LetWindowsSettle();
    std::printf("dispatcher %s platform %s\n", QAbstractEventDispatcher::instance()->metaObject()->className(),
                qPrintable(QGuiApplication::platformName()));
    QTimer::singleShot(0, [&] {
        measure(lines / 10);  // warms the caches and the file system
        for (int i = 0; i < MeasurementsPerChild; ++i) {
            const PerLine perLine = measure(lines);
            std::printf("measured %.2f %.2f\n", perLine.processorNs, perLine.wallNs);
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
            uint64_t pumped = 0;
            const ScopedEventPump pump([&pumped, count] {
                QCoreApplication::processEvents();
                if (++pumped >= count)
                    StopRequested = true;
            });
            return Time(count, [go] { QTest::mouseClick(go, Qt::LeftButton); });
        },
        lines);
    std::printf("frames taken %llu\n", static_cast<unsigned long long>(board.framesTaken));
    return status == 0 && board.framesTaken > 0 ? 0 : 1;
}

// ---- In the parent: both dispatchers, bare pump and program interleaved ----

struct Measurements {
    std::string className, platform;
    std::vector<double> processorNs, wallNs;
};

Measurements ReadChild(const ChildResult &result, const std::string &what)
{
    if (result.exitCode != 0)
        throw std::runtime_error("the measurement of " + what + " failed:\n" + result.output);
    Measurements measured;
    std::istringstream lines(result.output);
    std::string word;
    while (lines >> word) {
        if (word == "dispatcher") {
            lines >> measured.className >> word >> measured.platform;
        } else if (word == "measured") {
            double processorNs, wallNs;
            lines >> processorNs >> wallNs;
            measured.processorNs.push_back(processorNs);
            measured.wallNs.push_back(wallNs);
        }
    }
    if (measured.processorNs.empty())
        throw std::runtime_error("the measurement of " + what + " printed no figures:\n" + result.output);
    return measured;
}

struct Dispatcher {
    const char *label;
    EnvironmentChange environment;
    std::string className, platform;
    std::vector<double> bareProcessor, bareWall, engineProcessor, engineWall;
    // Per round: the bare pump's calls a processor second over the engine's
    // lines a processor second, each the median of its child's measurements.
    std::vector<double> rateShare;

    void Add(const Measurements &bare, const Measurements &engine)
    {
        className = engine.className;
        platform = engine.platform;
        auto append = [](std::vector<double> &to, const std::vector<double> &from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(bareProcessor, bare.processorNs);
        append(bareWall, bare.wallNs);
        append(engineProcessor, engine.processorNs);
        append(engineWall, engine.wallNs);
        rateShare.push_back(Summarise(bare.processorNs).median / Summarise(engine.processorNs).median);
    }
};

// "2101 (2062 to 2121) ns  = 475934 a second"
std::string TimeAndRate(const Summary &ns)
{
    char rate[64];
    std::snprintf(rate, sizeof rate, "  = %.0f a second", 1e9 / ns.median);
    return WithRange(ns, 0) + " ns" + rate;
}

void Report(const Dispatcher &d)
{
    const Summary bare = Summarise(d.bareProcessor), engine = Summarise(d.engineProcessor);
    const Summary share = Summarise(d.rateShare);
    std::printf("\n%s (%s, %s platform), %zu rounds of %d measurements each: medians, with their range\n", d.label,
                d.className.c_str(), d.platform.c_str(), d.rateShare.size(), MeasurementsPerChild);
    std::printf("  processor time: bare pump a call %s\n", TimeAndRate(bare).c_str());
    std::printf("                  program a line   %s\n", TimeAndRate(engine).c_str());
    std::printf("  wall time:      bare pump a call %s\n", TimeAndRate(Summarise(d.bareWall)).c_str());
    std::printf("                  program a line   %s\n", TimeAndRate(Summarise(d.engineWall)).c_str());
    std::printf("  program's line rate / bare pump's call rate, processor time, per round: %s (target at least "
                "%.2f): %s\n",
                WithRange(share, 3).c_str(), TargetRateShare, share.median >= TargetRateShare ? "met" : "MISSED");
    std::printf("  headroom over the board's 125,000 lines a second: program %.1fx, bare pump %.1fx (wall time: "
                "%.1fx, %.1fx)\n",
                1e9 / engine.median / BoardLinesPerSecond, 1e9 / bare.median / BoardLinesPerSecond,
                1e9 / Summarise(d.engineWall).median / BoardLinesPerSecond,
                1e9 / Summarise(d.bareWall).median / BoardLinesPerSecond);
}

int RunParent(const Options &options)
{
    const ScratchDirectory scratch;
    const std::string waveform = scratch.File("sine8.txt");
    WriteSineFile(waveform, 1000);

    std::vector<Dispatcher> dispatchers{
        {"glib's dispatcher", {"QT_NO_GLIB", false, ""}, {}, {}, {}, {}, {}, {}, {}},
        {"Qt's own dispatcher (QT_NO_GLIB=1)", {"QT_NO_GLIB", true, "1"}, {}, {}, {}, {}, {}, {}, {}},
    };
    std::printf("Program line rate: the real start-up and main window, the file chosen in its dialog, GO, 8-value\n"
                "lines, a device that takes every batch at once; against a bare processEvents() loop in a process\n"
                "of its own. %llu lines a measurement, %d measurements a process, %d rounds per dispatcher\n",
                static_cast<unsigned long long>(options.lines), MeasurementsPerChild, options.rounds);
    const std::string self = OwnExecutable();
    const std::string lines = std::to_string(options.lines);
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t i = 0; i < dispatchers.size(); ++i) {
            Dispatcher &dispatcher = dispatchers[(i + round) % dispatchers.size()];
            // Alternating which goes first evens out drift across the run.
            auto measure = [&](bool program) {
                const std::vector<std::string> arguments =
                    program ? std::vector<std::string>{"--program", waveform, lines}
                            : std::vector<std::string>{"--bare", lines};
                return ReadChild(RunChild(self, arguments, {dispatcher.environment}),
                                 std::string(program ? "the program" : "the bare pump") + " with " + dispatcher.label);
            };
            const bool programFirst = round % 2 == 1;
            const Measurements first = measure(programFirst);
            const Measurements second = measure(!programFirst);
            dispatcher.Add(programFirst ? second : first, programFirst ? first : second);
        }
    }
    for (const Dispatcher &dispatcher : dispatchers)
        Report(dispatcher);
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
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (options.lines == 0 || options.rounds < 1)
        throw std::invalid_argument("--lines and --rounds take positive numbers");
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
