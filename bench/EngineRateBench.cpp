// The engine's line rate through the real Qt event pump, against the bare
// pump's own rate (the floor: nothing else in the loop) and against the
// board's top demand of 125,000 lines a second. The device takes every
// batch at once, so the engine never waits. Both of Qt's event dispatchers
// are measured in the same run, glib's and Qt's own (QT_NO_GLIB=1), each in
// a fresh child process since Qt picks its dispatcher when it starts.
//
//   engine_rate_bench [--lines N] [--rounds R]
// The platform is the environment's: QT_QPA_PLATFORM=offscreen, or a
// display (xvfb-run -a engine_rate_bench).
#include "AcceptingBoard.h"
#include "ChildProcess.h"
#include "ProcessProbe.h"
#include "StandInMainWindow.h"
#include "Statistics.h"
#include "Waveforms.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double BoardLinesPerSecond = 125000;
constexpr double TargetCostRatio = 1.10;  // the engine's cost per line over the bare pump's
constexpr int FastestSetting = 125;       // kHz
constexpr int PairsPerChild = 4;

struct Options {
    uint64_t lines = 250'000;  // per measurement
    int rounds = 5;            // child processes per dispatcher
};

// ---- In the child: one dispatcher, measured ----

// Time per pump call, in nanoseconds of this thread's processor time and of
// wall time.
struct PerLine {
    double processorNs = 0, wallNs = 0;
};

template <typename Loop>
PerLine Time(uint64_t lines, Loop &&loop)
{
    const double processorStart = ThreadProcessorSeconds();
    const double wallStart = WallSeconds();
    loop();
    return {(ThreadProcessorSeconds() - processorStart) * 1e9 / static_cast<double>(lines),
            (WallSeconds() - wallStart) * 1e9 / static_cast<double>(lines)};
}

PerLine TimeBarePump(uint64_t lines)
{
    return Time(lines, [&] {
        for (uint64_t i = 0; i < lines; ++i)
            QCoreApplication::processEvents();
    });
}

PerLine TimeEngine(uint64_t lines)
{
    uint64_t pumped = 0;
    const ScopedEventPump pump([&] {
        QCoreApplication::processEvents();
        if (++pumped >= lines)
            StopRequested = true;
    });
    return Time(lines, [] { Play(FastestSetting); });
}

int RunChildMeasurement(int argc, char *argv[], const std::string &waveform, uint64_t lines)
{
    QApplication application(argc, argv);
    AcceptingBoard board;
    const ScopedKestrixBackend inPlace(board);
    DataFileName = waveform;
    const auto window = ShowStandInMainWindow();

    std::printf("dispatcher %s platform %s\n", QAbstractEventDispatcher::instance()->metaObject()->className(),
                qPrintable(QGuiApplication::platformName()));
    TimeEngine(lines / 10);  // warms the caches and the file system
    for (int pair = 0; pair < PairsPerChild; ++pair) {
        // Alternating which goes first evens out drift within the process.
        PerLine bare, engine;
        if (pair % 2 == 0) {
            bare = TimeBarePump(lines);
            engine = TimeEngine(lines);
        } else {
            engine = TimeEngine(lines);
            bare = TimeBarePump(lines);
        }
        std::printf("pair %.2f %.2f %.2f %.2f\n", bare.processorNs, bare.wallNs, engine.processorNs, engine.wallNs);
    }
    std::printf("frames taken %llu\n", static_cast<unsigned long long>(board.framesTaken));
    return board.framesTaken > 0 ? 0 : 1;
}

// ---- In the parent: both dispatchers, side by side ----

struct Dispatcher {
    const char *label;
    EnvironmentChange environment;
    std::string className, platform;
    std::vector<double> bareProcessor, bareWall, engineProcessor, engineWall, costRatio;
};

void ReadChild(const ChildResult &result, Dispatcher &dispatcher)
{
    if (result.exitCode != 0)
        throw std::runtime_error(std::string("the measurement with ") + dispatcher.label + " failed:\n" + result.output);
    std::istringstream lines(result.output);
    std::string word;
    while (lines >> word) {
        if (word == "dispatcher") {
            lines >> dispatcher.className >> word >> dispatcher.platform;
        } else if (word == "pair") {
            double bareP, bareW, engineP, engineW;
            lines >> bareP >> bareW >> engineP >> engineW;
            dispatcher.bareProcessor.push_back(bareP);
            dispatcher.bareWall.push_back(bareW);
            dispatcher.engineProcessor.push_back(engineP);
            dispatcher.engineWall.push_back(engineW);
            dispatcher.costRatio.push_back(engineP / bareP);
        }
    }
}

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
    const Summary ratio = Summarise(d.costRatio);
    std::printf("\n%s (%s, %s platform), %zu measurements: medians, with their range\n", d.label,
                d.className.c_str(), d.platform.c_str(), d.costRatio.size());
    std::printf("  processor time: bare pump %s\n", TimeAndRate(bare).c_str());
    std::printf("                  engine    %s\n", TimeAndRate(engine).c_str());
    std::printf("  wall time:      bare pump %s\n", TimeAndRate(Summarise(d.bareWall)).c_str());
    std::printf("                  engine    %s\n", TimeAndRate(Summarise(d.engineWall)).c_str());
    std::printf("  engine/bare pump, processor time a line: %s (target at most %.2f): %s\n", WithRange(ratio, 3).c_str(),
                TargetCostRatio, ratio.median <= TargetCostRatio ? "met" : "MISSED");
    std::printf("  headroom over the board's 125,000 lines a second: engine %.1fx, bare pump %.1fx (wall time: %.1fx, "
                "%.1fx)\n",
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
    std::printf("Engine line rate: Play with 8-value lines and the real Qt event pump, a device that takes\n"
                "every batch at once, %llu lines a measurement, %d rounds of %d measurements per dispatcher\n",
                static_cast<unsigned long long>(options.lines), options.rounds, PairsPerChild);
    const std::string self = OwnExecutable();
    const std::vector<std::string> childArguments{"--child", waveform, std::to_string(options.lines)};
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t i = 0; i < dispatchers.size(); ++i) {
            Dispatcher &dispatcher = dispatchers[(i + round) % dispatchers.size()];
            ReadChild(RunChild(self, childArguments, {dispatcher.environment}), dispatcher);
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
        if (argc == 4 && std::string(argv[1]) == "--child")
            return RunChildMeasurement(argc, argv, argv[2], std::strtoull(argv[3], nullptr, 10));
        return RunParent(ReadOptions(argc, argv));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "engine_rate_bench: %s\n", error.what());
        return 1;
    }
}
