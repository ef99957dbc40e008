// What the simulated board's window costs a playback: the engine's line rate
// with the window hidden and with it shown, in alternating rounds of one run,
// through the real Play and the real Qt event pump. The board runs at its
// fastest clock so that its queue never fills and the engine never waits:
// the rate measured is the engine's own.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen board_window_bench [lines per round]
#include "HiddenShownRounds.h"
#include "boardwindow-qt/ScopeView.h"
#include "boardwindow-qt/SimulatedBoardWindow.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 41;
constexpr uint64_t DefaultLinesPerRound = 100'000;
constexpr int FastestSetting = static_cast<int>(SimulatedBoard::MaxClockHz / 1000);  // kHz: divisor 1

// Eight channels of a sine, a quarter turn apart, as an example file holds.
std::string WriteWaveform(const QTemporaryDir &dir)
{
    const std::string path = dir.filePath(QStringLiteral("sine8.txt")).toStdString();
    std::ofstream file(path);
    constexpr int Lines = 1000;
    for (int line = 0; line < Lines; ++line) {
        for (int channel = 0; channel < 8; ++channel) {
            const double phase = 2 * std::numbers::pi * line / Lines + channel * std::numbers::pi / 4;
            file << (channel ? "," : "") << static_cast<int>(32767.5 + 32767.5 * std::sin(phase));
        }
        file << '\n';
    }
    return path;
}

// Delivers events as QApplication does, and keeps count of the processor
// time spent on those that go to the board's window, its widgets and its
// timer: the window's own cost, which the load of a shared machine blurs
// less than a rate does.
class MeteredApplication : public QApplication {
public:
    using QApplication::QApplication;

    const QObject *metered = nullptr;
    const QObject *scope = nullptr;
    double processorSeconds = 0;
    int scopePaints = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (receiver == scope && event->type() == QEvent::Paint)
            ++scopePaints;
        if (depth_ > 0 || !BelongsToMetered(receiver))
            return QApplication::notify(receiver, event);
        ++depth_;
        const double start = ThreadSeconds();
        const bool handled = QApplication::notify(receiver, event);
        processorSeconds += ThreadSeconds() - start;
        --depth_;
        return handled;
    }

private:
    bool BelongsToMetered(const QObject *object) const
    {
        for (; object; object = object->parent())
            if (object == metered)
                return true;
        return false;
    }

    static double ThreadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    int depth_ = 0;
};

}  // namespace

int main(int argc, char *argv[])
{
    MeteredApplication application(argc, argv);
    const uint64_t linesPerRound = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : DefaultLinesPerRound;

    SimulatedBoard board;
    const ScopedKestrixBackend inPlace(board);
    SimulatedBoardWindow window(board, KestrixChoice{});
    application.metered = &window;
    application.scope = window.Scope();

    const QTemporaryDir dir;
    DataFileName = WriteWaveform(dir);

    uint64_t lines = 0;
    const ScopedEventPump pump([&] {
        QCoreApplication::processEvents();
        if (++lines >= linesPerRound)
            StopRequested = true;
    });

    // One playback of linesPerRound lines: its rate per second of wall time
    // and per second of this process's processor time (which other work on
    // a shared machine dilutes less), and the processor time the window took.
    struct Run {
        double wallRate, processorRate, wallSeconds, processorSeconds, windowSeconds;
        int scopePaints;
    };
    auto measure = [&](bool shown) {
        window.setVisible(shown);
        QCoreApplication::processEvents();
        lines = 0;
        const double windowBefore = application.processorSeconds;
        const int paintsBefore = application.scopePaints;
        const auto wallStart = std::chrono::steady_clock::now();
        const std::clock_t processorStart = std::clock();
        Play(FastestSetting);
        const double processor = static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        return Run{static_cast<double>(lines) / wall.count(), static_cast<double>(lines) / processor, wall.count(),
                   processor, application.processorSeconds - windowBefore, application.scopePaints - paintsBefore};
    };

    measure(false);  // warms the caches and the file system
    std::printf("%llu lines of 8 values per round, board clock %.0f kHz, %d rounds\n",
                static_cast<unsigned long long>(linesPerRound), SimulatedBoard::MaxClockHz / 1000, Rounds);
    HiddenShownRounds table("of processor");
    double shownWallSeconds = 0, shownSeconds = 0, windowSeconds = 0;
    int scopePaints = 0;
    for (int round = 1; round <= Rounds; ++round) {
        const Run shown = table.Round(measure);
        shownWallSeconds += shown.wallSeconds;
        shownSeconds += shown.processorSeconds;
        windowSeconds += shown.windowSeconds;
        scopePaints += shown.scopePaints;
        table.PrintRound(shown.windowSeconds / shown.processorSeconds);
    }
    table.PrintMedians(windowSeconds / shownSeconds);

    const double ratio = table.ProcessorRatio();
    std::printf("\nshown/hidden, median of the rounds: %.1f%% of the line rate per processor second, "
                "%.1f%% per wall second (target at least 95%%)\n", 100 * ratio, 100 * table.WallRatio());
    std::printf("the window's own events took %.2f%% of the shown runs' processor time; "
                "the scope repainted %.1f times a second\n",
                100 * windowSeconds / shownSeconds, scopePaints / shownWallSeconds);
    std::printf("board: %llu frames played, %llu underruns\n",
                static_cast<unsigned long long>(board.State().framesPlayed),
                static_cast<unsigned long long>(board.State().underruns));

    return ratio >= 0.95 ? 0 : 1;
}
