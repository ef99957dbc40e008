// What the simulated board's window costs a playback: the engine's line rate
// with the window hidden and with it shown, in alternating rounds of one run,
// through the real Play and the real Qt event pump. The board runs at its
// fastest clock so that its queue never fills and the engine never waits:
// the rate measured is the engine's own.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen board_window_bench [lines per round]
#include "device/KestrixChoice.h"
#include "device/ScopeView.h"
#include "device/SimulatedBoard.h"
#include "device/SimulatedBoardWindow.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 5;
constexpr uint64_t DefaultLinesPerRound = 3'000'000;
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

// Counts the scope's repaints, to show that the shown window really painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QObject *scope) : scope_(scope) {}
    int paints = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == scope_ && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    const QObject *scope_;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const uint64_t linesPerRound = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : DefaultLinesPerRound;

    SimulatedBoard board;
    ReplaceKestrixBackend(&board);
    SimulatedBoardWindow window(board, QStringLiteral("it is being measured"));
    PaintCounter counter(window.Scope());
    application.installEventFilter(&counter);

    const QTemporaryDir dir;
    DataFileName = WriteWaveform(dir);

    uint64_t lines = 0;
    SetEventPump([&] {
        QCoreApplication::processEvents();
        if (++lines >= linesPerRound)
            StopRequested = true;
    });

    // Lines per second of one playback of linesPerRound lines.
    auto measure = [&](bool shown) {
        window.setVisible(shown);
        QCoreApplication::processEvents();
        lines = 0;
        const auto start = std::chrono::steady_clock::now();
        Play(FastestSetting);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<double>(lines) / elapsed.count();
    };

    measure(false);  // warms the caches and the file system
    std::vector<double> hidden, shown;
    int paintsShown = 0;
    std::printf("%llu lines of 8 values per round, board clock %.0f kHz\n",
                static_cast<unsigned long long>(linesPerRound), SimulatedBoard::MaxClockHz / 1000);
    std::printf("round   hidden lines/s    shown lines/s   shown/hidden\n");
    for (int round = 1; round <= Rounds; ++round) {
        hidden.push_back(measure(false));
        const int paintsBefore = counter.paints;
        shown.push_back(measure(true));
        paintsShown += counter.paints - paintsBefore;
        std::printf("%5d %16.0f %16.0f %13.1f%%\n", round, hidden.back(), shown.back(),
                    100 * shown.back() / hidden.back());
    }
    const double ratio = Median(shown) / Median(hidden);
    std::printf("median %15.0f %16.0f %13.1f%%  (target at least 95%%)\n", Median(hidden), Median(shown), 100 * ratio);
    std::printf("scope repaints while shown: %d\n", paintsShown);
    std::printf("board: %llu frames played, %llu underruns\n",
                static_cast<unsigned long long>(board.State().framesPlayed),
                static_cast<unsigned long long>(board.State().underruns));

    ReplaceKestrixBackend(nullptr);
    return ratio >= 0.95 ? 0 : 1;
}
