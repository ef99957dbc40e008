// A board whose queue is full for seconds at a time: playback against the
// simulated board on a simulated clock, where each frame call takes a
// millisecond. The board refuses until it has played enough of its queue,
// the engine repeats each refused send, and every frame of the file reaches
// the board once, in order.
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "playback/PlaybackClock.h"
#include "playback/RefusalWait.h"
#include "tests/support/ScriptedPlayback.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t FrameCallNs = 1'000'000;

// The simulated board on a clock of its own, keeping what it accepted.
class TimedBoard : public KestrixBackend {
public:
    int64_t nowNs = 0;
    SimulatedBoard board{[this] { return nowNs; }};
    std::vector<uint16_t> accepted;  // the values of every accepted frame, in order
    uint64_t acceptedFrames = 0;
    int64_t longestRefusalNs = 0;

    int32_t GetDevices() override { return board.GetDevices(); }
    int32_t QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d) override
    {
        return board.QueryDeviceInfo(device, productId, a, b, c, d);
    }
    int32_t DACOutputOpen(int32_t device, double *clockHz) override { return board.DACOutputOpen(device, clockHz); }
    int32_t DACOutputSetCount(int32_t device, int32_t count) override
    {
        count_ = count;
        return board.DACOutputSetCount(device, count);
    }
    int32_t DACOutputFrame(int32_t device, int32_t frames, uint16_t *values) override
    {
        nowNs += FrameCallNs;
        const int32_t result = board.DACOutputFrame(device, frames, values);
        if (result == KestrixNotReady) {
            if (refusedSinceNs_ < 0)
                refusedSinceNs_ = nowNs;
            longestRefusalNs = std::max(longestRefusalNs, nowNs - refusedSinceNs_);
            return result;
        }
        refusedSinceNs_ = -1;
        if (result == SimulatedBoard::Success && frames > 0) {
            accepted.insert(accepted.end(), values, values + static_cast<size_t>(frames) * static_cast<size_t>(count_));
            acceptedFrames += static_cast<uint64_t>(frames);
        }
        return result;
    }
    int32_t GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length,
                               void *data) override
    {
        return board.GenericVendorWrite(device, request, value, index, length, data);
    }

private:
    int32_t count_ = 0;
    int64_t refusedSinceNs_ = -1;
};

// Line i holds `count` values counting on from 10000 + i * count, wrapping
// below 60000, clear of the end marker.
uint16_t ValueAt(uint64_t line, int count, int entry)
{
    return static_cast<uint16_t>(10000 + (line * static_cast<uint64_t>(count) + static_cast<uint64_t>(entry)) % 50000);
}

}

class BoardFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void busyBoardLosesNothing_data();
    void busyBoardLosesNothing();
    void pausesKeepTheBoardFed_data();
    void pausesKeepTheBoardFed();
};

void BoardFaultsTest::busyBoardLosesNothing_data()
{
    QTest::addColumn<int>("count");      // values per line
    QTest::addColumn<int>("rateKHz");
    QTest::addColumn<int>("framesPerBatch");
    QTest::addColumn<double>("refusalSeconds");  // at least, once the queue is full

    // The queue holds 65536 values: eight batches of 8191 single values,
    // each of which plays for 8.2 seconds at 1 kHz.
    QTest::newRow("single values at 1 kHz: refused for 8 seconds a send") << 1 << 1 << 8191 << 8.0;
    QTest::newRow("eight values at 1 kHz: refused for a second a send") << 8 << 1 << 1023 << 1.0;
    QTest::newRow("three values at 2 kHz") << 3 << 2 << 2730 << 1.3;
}

void BoardFaultsTest::busyBoardLosesNothing()
{
    QFETCH(int, count);
    QFETCH(int, rateKHz);
    QFETCH(int, framesPerBatch);
    QFETCH(double, refusalSeconds);

    constexpr uint64_t FileLines = 3001;  // no divisor of a batch: each batch starts at another line
    constexpr int Batches = 12;           // the queue is full after eight or nine
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("wave.txt")).toStdString();
    {
        std::ofstream file(path);
        for (uint64_t line = 0; line < FileLines; ++line)
            for (int entry = 0; entry < count; ++entry)
                file << ValueAt(line, count, entry) << (entry + 1 < count ? ',' : '\n');
    }

    TimedBoard timed;
    const ScopedKestrixBackend inPlace(timed);
    const ScopedPlaybackClock clock([&timed] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(timed.nowNs)); });
    const int linesToPlay = Batches * framesPerBatch;
    int lines = 0;
    const ScopedEventPump pump([&] {
        if (++lines == linesToPlay)
            StopRequested = true;
    });
    DeviceIndex = 0;
    DataFileName = path;

    QCOMPARE(PlayCatching(rateKHz), QString());
    QVERIFY2(timed.longestRefusalNs >= static_cast<int64_t>(refusalSeconds * 1e9),
             qPrintable(QStringLiteral("longest refusal %1 s").arg(timed.longestRefusalNs / 1e9)));
    // Every batch went out, and the board holds or has played each frame once.
    QCOMPARE(timed.acceptedFrames, uint64_t(linesToPlay));
    const SimulatedBoardState state = timed.board.State();
    QCOMPARE(state.framesPlayed + state.queuedFrames, timed.acceptedFrames);
    QVERIFY(state.framesPlayed > 0);
    // The frames accepted are the file's lines in order, wrapping at its end.
    QCOMPARE(timed.accepted.size(), size_t(linesToPlay) * size_t(count));
    for (uint64_t frame = 0; frame < uint64_t(linesToPlay); ++frame)
        for (int entry = 0; entry < count; ++entry)
            if (timed.accepted[frame * count + entry] != ValueAt(frame % FileLines, count, entry))
                QFAIL(qPrintable(QStringLiteral("frame %1 value %2 is %3").arg(frame).arg(entry)
                                     .arg(timed.accepted[frame * count + entry])));
    // The DACs hold the last frame played.
    const uint64_t last = state.framesPlayed - 1;
    for (int entry = 0; entry < std::min(count, 8); ++entry)
        QCOMPARE(state.dacValues[entry], ValueAt(last % FileLines, count, entry));
}

void BoardFaultsTest::pausesKeepTheBoardFed_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rateKHz");

    QTest::newRow("eight values at 1 kHz") << 8 << 1;
    QTest::newRow("eight values at 10 kHz") << 8 << 10;
    QTest::newRow("eight values at 125 kHz") << 8 << 125;
    QTest::newRow("single values at 125 kHz") << 1 << 125;
    QTest::newRow("three values at 50 kHz") << 3 << 50;
}

// The engine pausing between refused sends, as tarvex-cli has it, on the
// simulated clock: each pause moves the clock on by its length. The board
// never runs dry, each pause is at most half of what the board holds by
// then, and there are far fewer refused calls than repeating at once makes.
void BoardFaultsTest::pausesKeepTheBoardFed()
{
    QFETCH(int, count);
    QFETCH(int, rateKHz);

    constexpr int BoardSeconds = 30;  // long enough to fill the queue at 1 kHz a few times over
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("wave.txt")).toStdString();
    {
        std::ofstream file(path);
        for (uint64_t line = 0; line < 3001; ++line)
            for (int entry = 0; entry < count; ++entry)
                file << ValueAt(line, count, entry) << (entry + 1 < count ? ',' : '\n');
    }
    TimedBoard timed;
    const ScopedKestrixBackend inPlace(timed);
    const ScopedPlaybackClock clock([&timed] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(timed.nowNs)); });
    const double clockHz = rateKHz * 1000.0;
    double worstShare = 0;  // of what the board holds, the longest pause took
    int pauses = 0;
    const ScopedRefusalWait waits([&](std::chrono::nanoseconds pause) {
        timed.board.Advance();
        const double held = static_cast<double>(timed.board.State().queuedFrames) / clockHz;
        worstShare = std::max(worstShare, std::chrono::duration<double>(pause).count() / held);
        timed.nowNs += pause.count();
        ++pauses;
    });
    const ScopedEventPump pump([&] {
        if (timed.nowNs >= BoardSeconds * int64_t(1'000'000'000))
            StopRequested = true;
    });
    DeviceIndex = 0;
    DataFileName = path;

    QCOMPARE(PlayCatching(rateKHz), QString());

    const SimulatedBoardState state = timed.board.State();
    QCOMPARE(state.underruns, uint64_t(0));
    QCOMPARE(state.framesPlayed + state.queuedFrames, timed.acceptedFrames);
    // The board played all the while, apart from the first batch's own
    // millisecond in the frame call.
    QVERIFY2(state.framesPlayed >= uint64_t((BoardSeconds - 0.01) * clockHz),
             qPrintable(QStringLiteral("%1 frames played").arg(state.framesPlayed)));
    QVERIFY2(worstShare <= 0.5, qPrintable(QStringLiteral("a pause took %1 of what the board held").arg(worstShare)));
    // Each refusal is followed by one pause. Repeating at once makes a
    // refused call every millisecond of this clock (each call takes one).
    const uint64_t refusals = LatestPlaybackTally().refusals;
    QCOMPARE(refusals, uint64_t(pauses));
    QVERIFY2(refusals > 0 && refusals < BoardSeconds * 1000 / 10, qPrintable(QStringLiteral("%1 refusals").arg(refusals)));
}

QTEST_GUILESS_MAIN(BoardFaultsTest)
#include "BoardFaultsTest.moc"
