// A long playback of the program on the simulated board with its window
// shown: started as a person starts it, 8-value frames at the board's top
// clock of 125 kHz through GO. The board drains its queue in real time, so the engine runs ahead
// until the board refuses, and any gap in what it is sent shows as an
// underrun. Resident memory and processor use are sampled every second by
// a timer in the event loop, so that sampling costs the loop nothing.
//
//   soak_bench [--seconds N]   (platform from the environment, as Qt's)
#include "ProcessProbe.h"
#include "Waveforms.h"
#include "boardwindow-qt/SimulatedBoardWindow.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "StartedProgram.h"

#include <QApplication>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int ClockSetting = 125;  // kHz, the board's top demand
// Resident memory counts as flat when no later sample is this much above
// the one taken after the first second.
constexpr int64_t FlatToleranceKib = 256;

// Where the time between lines goes: the longest single event dispatch (a
// repaint of the board's window, say), and over blocks of lines the longest
// time the thread spent off the processor while the system ran other work.
// Any gap longer than the board's queue lasts is an underrun; these two
// tell whose gap it was.
class GapWatch {
public:
    static constexpr int BlockLines = 256;

    void Dispatch()
    {
        const double dispatchStart = WallSeconds();
        QCoreApplication::processEvents();
        const double now = WallSeconds();
        longestDispatch_ = std::max(longestDispatch_, now - dispatchStart);
        longestDispatchSince_ = std::max(longestDispatchSince_, now - dispatchStart);
        // The thread's processor time is a system call, so it is read once a block.
        if (++linesInBlock_ < BlockLines)
            return;
        const double processor = ThreadProcessorSeconds();
        longestOff_ = std::max(longestOff_, (now - blockWall_) - (processor - blockProcessor_));
        blockWall_ = now;
        blockProcessor_ = processor;
        linesInBlock_ = 0;
    }

    double LongestDispatch() const { return longestDispatch_; }
    // The longest dispatch and time off the processor since the last call.
    double TakeLongestDispatch() { return std::exchange(longestDispatchSince_, 0); }
    double TakeLongestOff() { return std::exchange(longestOff_, 0); }

private:
    double longestDispatch_ = 0, longestDispatchSince_ = 0, longestOff_ = 0;
    double blockWall_ = WallSeconds(), blockProcessor_ = ThreadProcessorSeconds();
    int linesInBlock_ = 0;
};

struct Sample {
    double wallSeconds, processorSeconds;
    int64_t residentKib;
    uint64_t framesPlayed, underruns;
    double longestDispatch, longestOff;  // within the second before the sample
};

Sample TakeSample(const SimulatedBoard &board, double start, GapWatch &gaps)
{
    const SimulatedBoardState state = board.State();
    return {WallSeconds() - start, ProcessorSeconds(), ResidentKib(), state.framesPlayed, state.underruns,
            gaps.TakeLongestDispatch(), gaps.TakeLongestOff()};
}

void Report(const std::vector<Sample> &samples, const Sample &begin, const SimulatedBoard &board,
            const GapWatch &gaps)
{
    const Sample &first = samples.front(), &last = samples.back();
    std::printf("resident memory, KiB, one sample a second:");
    for (size_t i = 0; i < samples.size(); ++i)
        std::printf("%s%lld", i % 10 ? " " : "\n  ", static_cast<long long>(samples[i].residentKib));
    int64_t highest = first.residentKib, lowest = first.residentKib;
    for (const Sample &sample : samples) {
        highest = std::max(highest, sample.residentKib);
        lowest = std::min(lowest, sample.residentKib);
    }
    const int64_t rise = highest - first.residentKib;
    std::printf("\n  after the first second: %lld KiB; later samples from %lld to %lld KiB, at most %lld KiB above it "
                "(flat: at most %lld): %s\n",
                static_cast<long long>(first.residentKib), static_cast<long long>(lowest),
                static_cast<long long>(highest), static_cast<long long>(rise),
                static_cast<long long>(FlatToleranceKib), rise <= FlatToleranceKib ? "flat" : "GROWING");

    const double wall = last.wallSeconds - begin.wallSeconds;
    const double processor = last.processorSeconds - begin.processorSeconds;
    const SimulatedBoardState state = board.State();
    std::printf("frames played: %llu in %.1f s = %.0f a second (board clock %.0f kHz)\n",
                static_cast<unsigned long long>(state.framesPlayed), wall,
                static_cast<double>(state.framesPlayed) / wall, state.clockHz / 1000);
    std::printf("underruns: %llu (target 0): %s", static_cast<unsigned long long>(state.underruns),
                state.underruns == 0 ? "met" : "MISSED");
    uint64_t before = begin.underruns;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].underruns != before)
            std::printf("%s%llu in second %zu (its longest dispatch %.0f ms, off the processor up to %.0f ms)",
                        before == begin.underruns ? "; " : ", ",
                        static_cast<unsigned long long>(samples[i].underruns - before), i + 1,
                        samples[i].longestDispatch * 1000, samples[i].longestOff * 1000);
        before = samples[i].underruns;
    }
    std::printf("\n");
    std::printf("processor use: %.1f s user+sys over %.1f s wall = %.0f%% of one core\n", processor, wall,
                100 * processor / wall);
    double longestOff = 0;
    for (const Sample &sample : samples)
        longestOff = std::max(longestOff, sample.longestOff);
    std::printf("longest event dispatch: %.1f ms; longest time off the processor within %d lines: %.1f ms; the "
                "board's queue holds %.1f ms of 8-value frames\n",
                gaps.LongestDispatch() * 1000, GapWatch::BlockLines, longestOff * 1000,
                SimulatedBoard::QueueCapacity / 8 / (ClockSetting * 1000.0) * 1000);
}

int Run(int argc, char *argv[], int seconds)
{
    QApplication application(argc, argv);
    SimulatedBoard board;
    const ScopedKestrixBackend inPlace(board);
    const ScratchDirectory scratch;
    const std::string waveform = scratch.File("sine8.txt");
    WriteSineFile(waveform, 1000);

    // The program as a person starts it: the board's window and the main
    // window, the first board chosen, the file chosen in the dialog; both
    // windows are up and painted before GO.
    const ProgramWindows program = StartProgramAsAPerson(waveform);
    if (!program.boardWindow)
        throw std::runtime_error("the program did not show the simulated board's window");

    GapWatch gaps;
    const double start = WallSeconds();
    const Sample begin = TakeSample(board, start, gaps);
    std::vector<Sample> samples;
    QTimer sampler;
    sampler.setInterval(1000);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        samples.push_back(TakeSample(board, start, gaps));
        if (static_cast<int>(samples.size()) >= seconds)
            StopRequested = true;
    });
    sampler.start();
    const ScopedEventPump pump([&] { gaps.Dispatch(); });

    std::printf("Soak: %d s of 8-value frames at %d kHz on the simulated board, its window shown, on the %s "
                "platform\n",
                seconds, ClockSetting, qPrintable(QGuiApplication::platformName()));
    program.mainWindow->TrackBar1->setValue(ClockSetting);
    QTest::mouseClick(program.mainWindow->goBTN, Qt::LeftButton);
    Report(samples, begin, board, gaps);

    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    try {
        int seconds = 60;
        if (argc == 3 && std::string(argv[1]) == "--seconds")
            seconds = std::atoi(argv[2]);
        else if (argc != 1)
            throw std::invalid_argument("usage: soak_bench [--seconds N]");
        if (seconds < 2)
            throw std::invalid_argument("--seconds takes 2 or more");
        return Run(argc, argv, seconds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "soak_bench: %s\n", error.what());
        return 1;
    }
}
