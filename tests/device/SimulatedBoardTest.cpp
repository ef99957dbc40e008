// The simulated board against a clock the test moves by hand.
#include "device/SimulatedBoard.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using BoardCall = std::function<int32_t(SimulatedBoard &)>;
// Registered so that a data column can carry a call to make on the board under test.
Q_DECLARE_METATYPE(BoardCall)

namespace {

// The test clock counts nanoseconds, so this is one millisecond.
constexpr qint64 Millisecond = 1000000;

// Frame f, channel c holds f * count + c + 1, so every value tells where it came from.
std::vector<uint16_t> CountingFrames(int frames, int count)
{
    // Flat index i holds i + 1, which equals f * count + c + 1; frames=2 and count=8 give 1 to 16.
    // Widening before the multiply keeps large batches out of int arithmetic.
    std::vector<uint16_t> values(static_cast<std::size_t>(frames) * count);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(i + 1);
    return values;
}

// Gives what CountingFrames(n, 8) put into frame `frame`: frame 2 holds 17 to 24.
std::array<uint16_t, DacCount> FrameOfEight(uint64_t frame)
{
    std::array<uint16_t, DacCount> values{};
    for (std::size_t c = 0; c < DacCount; ++c)
        values[c] = static_cast<uint16_t>(frame * 8 + c + 1);
    return values;
}

// Space-separated, so two sets of DAC values compare as one readable string.
QString Dacs(const std::array<uint16_t, DacCount> &values)
{
    QStringList text;
    for (uint16_t value : values)
        text << QString::number(value);
    return text.join(' ');
}

QString Describe(const SimulatedBoardState &state)
{
    // Every state field goes into one string, so a single QCOMPARE checks them all and prints the
    // full state on failure; clockHz gets 17 significant digits so any change to the double shows.
    return QString("dacs [%1] played %2 underruns %3 clock %4 open %5 values %6/%7 frames %8 latest count %9")
        .arg(Dacs(state.dacValues))
        .arg(state.framesPlayed)
        .arg(state.underruns)
        .arg(state.clockHz, 0, 'g', 17)
        .arg(state.outputOpen)
        .arg(state.queuedValues)
        .arg(state.queueCapacity)
        .arg(state.queuedFrames)
        .arg(state.latestValuesPerFrame);
}

}  // namespace

// Each test gets a fresh board whose clock is now_, which moves only through Wait; the board
// catches up with it on Advance, which Now calls before it reads the state.
class SimulatedBoardTest : public QObject {
    Q_OBJECT

    int64_t now_ = 0;
    std::unique_ptr<SimulatedBoard> board_;

    SimulatedBoard &Board() { return *board_; }
    void Wait(int64_t nanoseconds) { now_ += nanoseconds; }
    SimulatedBoardState Now()
    {
        // Advancing first plays every frame due by now_, so the returned state is current.
        board_->Advance();
        return board_->State();
    }
    int32_t Open(double clockHz) { return board_->DACOutputOpen(0, &clockHz); }
    int32_t SetDivisor(int32_t divisor)
    {
        return board_->GenericVendorWrite(0, KestrixSetClockDivisor, 0, divisor, 0, nullptr);
    }
    int32_t Send(int count, std::vector<uint16_t> values)
    {
        board_->DACOutputSetCount(0, count);
        // The frame count is values.size() / count, so count must not be 0; SendCounting sends
        // count 0 through SendEmptyFrames instead.
        return board_->DACOutputFrame(0, static_cast<int>(values.size()) / count, values.data());
    }
    int32_t SendEmptyFrames(int frames)
    {
        board_->DACOutputSetCount(0, 0);
        // Frames of no values need no buffer; the board accepts a null pointer here, which
        // notReadyWhenFramesDoNotFit and dacsFollowThePlayedFrames rely on.
        return board_->DACOutputFrame(0, frames, nullptr);
    }
    int32_t SendCounting(int frames, int count)
    {
        return count ? Send(count, CountingFrames(frames, count)) : SendEmptyFrames(frames);
    }

private slots:
    void init()
    {
        now_ = 0;
        // The board reads now_ through this lambda on each call, so Wait takes effect without
        // telling the board.
        board_ = std::make_unique<SimulatedBoard>([this] { return now_; });
    }

    void detection_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("result");
        QTest::addColumn<uint>("productId");

        const uint untouched = 0xDEADBEEF;
        // Only index 0 holds a board, with product id 0x4001; every other index, negative ones
        // included, leaves id untouched.
        QTest::newRow("the board at 0") << 0 << SimulatedBoard::Success << 0x4001u;
        QTest::newRow("nothing at 1") << 1 << SimulatedBoard::NoDevice << untouched;
        QTest::newRow("nothing at 7") << 7 << SimulatedBoard::NoDevice << untouched;
        QTest::newRow("nothing at -1") << -1 << SimulatedBoard::NoDevice << untouched;
    }

    void detection()
    {
        QFETCH(int, device);
        QFETCH(int, result);
        QFETCH(uint, productId);

        QCOMPARE(Board().GetDevices(), 0x1);
        uint32_t id = 0xDEADBEEF;
        QCOMPARE(Board().QueryDeviceInfo(device, &id, nullptr, nullptr, nullptr, nullptr), result);
        QCOMPARE(id, productId);
    }

    void drainsAtTheClock_data()
    {
        QTest::addColumn<double>("openHz");
        QTest::addColumn<int>("divisor");  // 0: the clock stays as opened
        QTest::addColumn<int>("queued");
        QTest::addColumn<qint64>("waitNs");
        QTest::addColumn<int>("played");

        // At 1 kHz a period is 1,000,000 ns, and only whole periods play: 999,999 ns plays nothing
        // and 10.5 ms plays 10. 1000 ms would play 1000, but only 100 frames were queued.
        QTest::newRow("open 1 kHz, nothing due yet") << 1000.0 << 0 << 100 << qint64(999999) << 0;
        QTest::newRow("open 1 kHz, one period") << 1000.0 << 0 << 100 << Millisecond << 1;
        QTest::newRow("open 1 kHz, 10.5 periods") << 1000.0 << 0 << 100 << qint64(10500000) << 10;
        QTest::newRow("open 1 kHz, queue runs out") << 1000.0 << 0 << 100 << 1000 * Millisecond << 100;
        QTest::newRow("open 125 kHz") << 125000.0 << 0 << 1000 << Millisecond << 125;
        // The divisor divides KestrixMasterClockHz, here 12 MHz: 12e6 / 1200 = 10 kHz, so 1 ms
        // plays 10 frames.
        QTest::newRow("divisor 1200 is 10 kHz") << 1000.0 << 1200 << 100 << Millisecond << 10;
        QTest::newRow("divisor 96 is 125 kHz") << 1000.0 << 96 << 1000 << Millisecond << 125;
        // 12e6 / 7 = 1714285.7 Hz, so 1 ms holds 1714.29 periods and plays 1714; divisor 1 gives
        // 12 MHz, and 100 µs then plays 1200.
        QTest::newRow("divisor 7 is 1714285.7 Hz") << 1000.0 << 7 << 2000 << Millisecond << 1714;
        QTest::newRow("divisor 1 is 12 MHz") << 1000.0 << 1 << 2000 << qint64(100000) << 1200;
    }

    void drainsAtTheClock()
    {
        QFETCH(double, openHz);
        QFETCH(int, divisor);
        QFETCH(int, queued);
        QFETCH(qint64, waitNs);
        QFETCH(int, played);

        QCOMPARE(Open(openHz), SimulatedBoard::Success);
        // A divisor set after opening replaces the clock the output was opened with.
        if (divisor)
            QCOMPARE(SetDivisor(divisor), SimulatedBoard::Success);
        QCOMPARE(SendCounting(queued, 8), SimulatedBoard::Success);
        Wait(waitNs);

        const SimulatedBoardState state = Now();
        QCOMPARE(state.clockHz, divisor ? KestrixMasterClockHz / divisor : openHz);
        QCOMPARE(state.framesPlayed, uint64_t(played));
        QCOMPARE(state.queuedFrames, uint64_t(queued - played));
        QCOMPARE(state.queuedValues, std::size_t(queued - played) * 8);
        // The DACs hold the last frame played, or all zeros when none has played.
        const auto shown = played ? FrameOfEight(played - 1) : std::array<uint16_t, DacCount>{};
        QCOMPARE(Dacs(state.dacValues), Dacs(shown));
    }

    // The frames due are counted from the moment the clock was set, so many
    // short calls add up to what one long one would give.
    void shortStepsDoNotDrift_data()
    {
        QTest::addColumn<int>("divisor");
        QTest::addColumn<qint64>("stepNs");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("played");

        // 12e6 / 4000 = 3 kHz, a period of 333,333.3 ns; 10,000 steps of 100,000 ns make 1 s and
        // 3000 frames, whereas counting whole periods within each step alone would give none.
        QTest::newRow("3 kHz in steps of 0.3 periods") << 4000 << qint64(100000) << 10000 << 3000;
        // 1000 steps of 1 ms make 1 s, so 1714285 frames; whole periods per step would give only
        // 1714 * 1000 = 1,714,000.
        QTest::newRow("1714285.7 Hz in 1 ms steps") << 7 << Millisecond << 1000 << 1714285;
    }

    void shortStepsDoNotDrift()
    {
        QFETCH(int, divisor);
        QFETCH(qint64, stepNs);
        QFETCH(int, steps);
        QFETCH(int, played);

        Open(1000);
        SetDivisor(divisor);
        // Twice the expected number of frames, all with no values, so the queue never runs dry and
        // takes no room.
        SendEmptyFrames(2 * played);
        for (int i = 0; i < steps; ++i) {
            Wait(stepNs);
            Board().Advance();
        }
        QCOMPARE(Board().State().framesPlayed, uint64_t(played));
    }

    // A new clock counts from the moment it is set; what was queued stays.
    void aNewClockStartsAfresh_data()
    {
        QTest::addColumn<bool>("byOpening");
        QTest::newRow("divisor 1200") << false;
        QTest::newRow("opened again at 10 kHz") << true;
    }

    void aNewClockStartsAfresh()
    {
        QFETCH(bool, byOpening);

        Open(1000);
        SendCounting(100, 8);
        Wait(10500000);
        // 10.5 ms at 1 kHz plays 10 frames; the half period under way goes with the old clock.
        QCOMPARE(Now().framesPlayed, uint64_t(10));

        QCOMPARE(byOpening ? Open(10000) : SetDivisor(1200), SimulatedBoard::Success);
        QCOMPARE(Board().State().clockHz, 10000.0);
        Wait(Millisecond);
        const SimulatedBoardState state = Now();
        // The 10 more frames come from 1 ms at 10 kHz, counted from the change; the 80 unplayed
        // frames stay queued.
        QCOMPARE(state.framesPlayed, uint64_t(20));
        QCOMPARE(state.queuedFrames, uint64_t(80));
    }

    void notReadyWhenFramesDoNotFit_data()
    {
        QTest::addColumn<int>("queuedCount");
        QTest::addColumn<int>("queuedFrames");
        QTest::addColumn<int>("offeredCount");
        QTest::addColumn<int>("offeredFrames");
        QTest::addColumn<int>("result");

        // The queue holds 65536 values: 8191 frames of 8 take 65528, so one more frame of 8 fills
        // it exactly, and at 8192 frames no room is left.
        QTest::newRow("the last frame fills it") << 8 << 8191 << 8 << 1 << SimulatedBoard::Success;
        QTest::newRow("full: one frame more") << 8 << 8192 << 8 << 1 << KestrixNotReady;
        // 8000 frames of 8 take 64000 values, leaving 1536, which is room for 192 frames of 8 but
        // not 193.
        QTest::newRow("batch over by one frame") << 8 << 8000 << 8 << 193 << KestrixNotReady;
        QTest::newRow("batch fits exactly") << 8 << 8000 << 8 << 192 << SimulatedBoard::Success;
        // 21845 frames of 3 take 65535 values, leaving one free.
        QTest::newRow("one value free, three wanted") << 3 << 21845 << 3 << 1 << KestrixNotReady;
        QTest::newRow("one value free, one wanted") << 3 << 21845 << 1 << 1 << SimulatedBoard::Success;
        // With 65528 values taken, 8 are left, one short of a frame of 9.
        QTest::newRow("values past the eighth take room") << 8 << 8191 << 9 << 1 << KestrixNotReady;
        // Even a full queue takes frames of no values.
        QTest::newRow("frames of no values take no room") << 8 << 8192 << 0 << 5 << SimulatedBoard::Success;
    }

    void notReadyWhenFramesDoNotFit()
    {
        QFETCH(int, queuedCount);
        QFETCH(int, queuedFrames);
        QFETCH(int, offeredCount);
        QFETCH(int, offeredFrames);
        QFETCH(int, result);

        Open(1000);  // and no time passes, so nothing drains
        QCOMPARE(SendCounting(queuedFrames, queuedCount), SimulatedBoard::Success);
        const SimulatedBoardState before = Board().State();

        QCOMPARE(SendCounting(offeredFrames, offeredCount), result);
        const SimulatedBoardState after = Board().State();
        if (result == KestrixNotReady) {
            // A refused batch must leave every state field as it was, the latest count included.
            QCOMPARE(Describe(after), Describe(before));
        } else {
            QCOMPARE(after.queuedFrames, before.queuedFrames + offeredFrames);
            QCOMPARE(after.queuedValues, before.queuedValues + std::size_t(offeredFrames) * offeredCount);
            QCOMPARE(after.latestValuesPerFrame, offeredCount);
        }
        QVERIFY(after.queuedValues <= after.queueCapacity);
        QCOMPARE(after.queueCapacity, std::size_t(65536));
    }

    void aRefusedBatchFitsOnceRoomHasPlayed()
    {
        Open(1000);
        // 8192 frames of 8 fill all 65536 values at 1 kHz.
        SendCounting(8192, 8);
        const std::vector<uint16_t> frame = CountingFrames(1, 8);
        QCOMPARE(Send(8, frame), KestrixNotReady);
        Wait(999999);
        // No Advance is called here: offering frames plays whatever is due, and at 999,999 ns no
        // whole period has passed.
        QCOMPARE(Send(8, frame), KestrixNotReady);
        Wait(1);
        // After exactly 1 ms one frame has played, which frees room for the new frame of 8, and
        // that fills the queue again.
        QCOMPARE(Send(8, frame), SimulatedBoard::Success);
        QCOMPARE(Board().State().queuedValues, std::size_t(65536));
    }

    // At 1 kHz: a frames at 0, b more after wait1 ms, then wait2 ms.
    void underruns_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("wait1");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("wait2");
        QTest::addColumn<int>("played");
        QTest::addColumn<int>("underruns");

        // In these rows, an underrun is counted once when a period comes due with the queue empty
        // after frames have played. An empty queue before any frame has played counts nothing, and
        // a dry spell counts once however long it lasts.
        QTest::newRow("empty before the first frame") << 0 << 10 << 0 << 0 << 0 << 0;
        QTest::newRow("drained exactly") << 5 << 5 << 0 << 0 << 5 << 0;
        QTest::newRow("ran dry") << 5 << 6 << 0 << 0 << 5 << 1;
        QTest::newRow("a long dry spell counts once") << 5 << 50 << 0 << 50 << 5 << 1;
        // 4 of the 5 frames have played, the 5 more keep the queue from emptying, and 6 ms plays
        // the remaining 6 on time.
        QTest::newRow("refilled in time") << 5 << 4 << 5 << 6 << 10 << 0;
        QTest::newRow("refilled after running dry") << 5 << 6 << 5 << 5 << 10 << 1;
        QTest::newRow("ran dry twice") << 5 << 6 << 5 << 6 << 10 << 2;
        QTest::newRow("first frame late") << 0 << 10 << 5 << 6 << 5 << 1;
    }

    void underruns()
    {
        QFETCH(int, first);
        QFETCH(int, wait1);
        QFETCH(int, second);
        QFETCH(int, wait2);
        QFETCH(int, played);
        QFETCH(int, underruns);

        Open(1000);
        if (first)
            SendCounting(first, 8);
        Wait(wait1 * Millisecond);
        // Brings the board up to the end of the first wait before the second batch is queued.
        Board().Advance();
        if (second)
            SendCounting(second, 8);
        Wait(wait2 * Millisecond);

        const SimulatedBoardState state = Now();
        QCOMPARE(state.framesPlayed, uint64_t(played));
        QCOMPARE(state.underruns, uint64_t(underruns));
    }

    void framesWaitForTheOutputToOpen()
    {
        // The divisor is set and frames are queued while the output is closed: the clock shows 10
        // kHz, but nothing plays.
        SetDivisor(1200);
        SendCounting(5, 8);
        Wait(10 * Millisecond);
        SimulatedBoardState state = Now();
        QCOMPARE(state.clockHz, 10000.0);
        QVERIFY(!state.outputOpen);
        QCOMPARE(state.framesPlayed, uint64_t(0));

        // Opening sets the clock to 1 kHz; 10 ms plays the 5 frames, and then the queue runs dry
        // once.
        Open(1000);
        Wait(10 * Millisecond);
        state = Now();
        QVERIFY(state.outputOpen);
        QCOMPARE(state.clockHz, 1000.0);
        QCOMPARE(state.framesPlayed, uint64_t(5));
        QCOMPARE(state.underruns, uint64_t(1));
    }

    // Queued at 1 kHz: two frames of 8, one of 4, one of 10 and three of none.
    void dacsFollowThePlayedFrames_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("dacs");
        QTest::addColumn<int>("queuedValues");

        // The queue starts with 2*8 + 4 + 10 + 0 = 30 values, and each frame played removes its
        // own count.
        QTest::newRow("nothing played") << 0 << "0 0 0 0 0 0 0 0" << 30;
        QTest::newRow("first frame of 8") << 1 << "1 2 3 4 5 6 7 8" << 22;
        QTest::newRow("second frame of 8") << 2 << "9 10 11 12 13 14 15 16" << 14;
        // A frame of 4 sets DACs 0 to 3 only, so DACs 4 to 7 keep 13 to 16 from the frame before.
        QTest::newRow("4 values set DACs 0 to 3 only") << 3 << "101 102 103 104 13 14 15 16" << 10;
        // The frame of 10 sets all eight DACs; 209 and 210 go nowhere.
        QTest::newRow("values past the eighth go nowhere") << 4 << "201 202 203 204 205 206 207 208" << 0;
        QTest::newRow("a frame of no values changes nothing") << 5 << "201 202 203 204 205 206 207 208" << 0;
        // Frames of no values still take one period each, so 7 ticks play all 7 frames without an
        // underrun.
        QTest::newRow("each such frame takes a period") << 7 << "201 202 203 204 205 206 207 208" << 0;
    }

    void dacsFollowThePlayedFrames()
    {
        QFETCH(int, ticks);
        QFETCH(QString, dacs);
        QFETCH(int, queuedValues);

        Open(1000);
        SendCounting(2, 8);
        Send(4, {101, 102, 103, 104});
        Send(10, {201, 202, 203, 204, 205, 206, 207, 208, 209, 210});
        SendEmptyFrames(3);
        Wait(ticks * Millisecond);

        const SimulatedBoardState state = Now();
        QCOMPARE(Dacs(state.dacValues), dacs);
        QCOMPARE(state.framesPlayed, uint64_t(ticks));
        QCOMPARE(state.queuedFrames, uint64_t(7 - ticks));
        QCOMPARE(state.queuedValues, std::size_t(queuedValues));
        // The count in force is that of the last batch sent, which was the frames of no values.
        QCOMPARE(state.latestValuesPerFrame, 0);
        QCOMPARE(state.underruns, uint64_t(0));
    }

    // Each call is made on a board that has played one of two queued frames;
    // it must leave the board as it was, and a frame of 8 must still take 8.
    void refusedCallsChangeNothing_data()
    {
        QTest::addColumn<BoardCall>("call");
        QTest::addColumn<int>("result");

        const int noDevice = SimulatedBoard::NoDevice;
        const int invalid = SimulatedBoard::InvalidParameter;
        // Static so the pointer is still valid when a row's call runs; 8 * 8193 values cover the
        // largest batch offered.
        static uint16_t values[8 * 8193] = {};
        // mutable lets DACOutputOpen take the address of the lambda's own copy of hz.
        auto open = [](double hz) { return BoardCall([hz](SimulatedBoard &b) mutable { return b.DACOutputOpen(0, &hz); }); };

        QTest::newRow("open at index 1") << BoardCall([](SimulatedBoard &b) { double hz = 5000; return b.DACOutputOpen(1, &hz); }) << noDevice;
        QTest::newRow("count at index 1") << BoardCall([](SimulatedBoard &b) { return b.DACOutputSetCount(1, 3); }) << noDevice;
        QTest::newRow("frames at index 1") << BoardCall([](SimulatedBoard &b) { return b.DACOutputFrame(1, 1, values); }) << noDevice;
        QTest::newRow("divisor at index 1") << BoardCall([](SimulatedBoard &b) { return b.GenericVendorWrite(1, 0xB2, 0, 1200, 0, nullptr); }) << noDevice;
        QTest::newRow("divisor 0") << BoardCall([](SimulatedBoard &b) { return b.GenericVendorWrite(0, 0xB2, 0, 0, 0, nullptr); }) << invalid;
        QTest::newRow("divisor -5") << BoardCall([](SimulatedBoard &b) { return b.GenericVendorWrite(0, 0xB2, 0, -5, 0, nullptr); }) << invalid;
        QTest::newRow("unknown vendor request") << BoardCall([](SimulatedBoard &b) { return b.GenericVendorWrite(0, 0xB3, 0, 1200, 0, nullptr); }) << SimulatedBoard::NotSupported;
        QTest::newRow("open at 0 Hz") << open(0) << invalid;
        QTest::newRow("open at -1000 Hz") << open(-1000) << invalid;
        QTest::newRow("open at NaN") << open(std::numeric_limits<double>::quiet_NaN()) << invalid;
        QTest::newRow("open at infinity") << open(std::numeric_limits<double>::infinity()) << invalid;
        // One hertz above the 12 MHz master clock.
        QTest::newRow("open above the master clock") << open(12000001) << invalid;
        QTest::newRow("open without a clock") << BoardCall([](SimulatedBoard &b) { return b.DACOutputOpen(0, nullptr); }) << invalid;
        QTest::newRow("negative count") << BoardCall([](SimulatedBoard &b) { return b.DACOutputSetCount(0, -1); }) << invalid;
        QTest::newRow("negative frame count") << BoardCall([](SimulatedBoard &b) { return b.DACOutputFrame(0, -1, values); }) << invalid;
        QTest::newRow("frames without values") << BoardCall([](SimulatedBoard &b) { return b.DACOutputFrame(0, 1, nullptr); }) << invalid;
        // 8193 frames of 8 need 65544 values, more than the 65536 the queue holds even when empty,
        // so the call is invalid rather than not ready.
        QTest::newRow("batch bigger than the queue") << BoardCall([](SimulatedBoard &b) { return b.DACOutputFrame(0, 8193, values); }) << invalid;
        // This call succeeds yet queues nothing, so the state must stay the same.
        QTest::newRow("frame count 0 takes nothing") << BoardCall([](SimulatedBoard &b) { return b.DACOutputFrame(0, 0, values); }) << SimulatedBoard::Success;
    }

    void refusedCallsChangeNothing()
    {
        QFETCH(BoardCall, call);
        QFETCH(int, result);

        Open(1000);
        SendCounting(2, 8);
        Wait(Millisecond);
        // One of the two queued frames has played.
        const SimulatedBoardState before = Now();
        // A refused call must not add to the trace.
        const auto traced = Board().RecentFrames().size();

        QCOMPARE(call(Board()), result);
        QCOMPARE(Describe(Board().State()), Describe(before));
        QCOMPARE(Board().RecentFrames().size(), traced);

        // The count and the clock are as they were.
        std::vector<uint16_t> frame = CountingFrames(1, 8);
        // A frame of 8 is accepted and adds 8 values, and 1 ms later one more frame plays, which
        // shows that neither the count nor the 1 kHz clock changed.
        QCOMPARE(Board().DACOutputFrame(0, 1, frame.data()), SimulatedBoard::Success);
        QCOMPARE(Board().State().queuedValues, before.queuedValues + 8);
        Wait(Millisecond);
        QCOMPARE(Now().framesPlayed, before.framesPlayed + 1);
    }

    // Frames of 8 at `clockHz`; `queued` are sent, `played` of them play.
    void traceKeepsOneFramePer50Microseconds_data()
    {
        QTest::addColumn<double>("clockHz");
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("played");
        QTest::addColumn<int>("stride");

        // The trace keeps every stride-th frame, where stride is the number of periods needed to
        // span 50 µs, rounded up. At 30 kHz a period is 33.3 µs, so the stride is 2; at 125 kHz it
        // is 8 µs and 50 / 8 = 6.25, so 7; at 12e6/7 Hz it is 0.583 µs, so 86.
        QTest::newRow("1 kHz: every frame") << 1000.0 << 10 << 10 << 1;
        QTest::newRow("20 kHz: every frame") << 20000.0 << 10 << 10 << 1;
        QTest::newRow("30 kHz: every second") << 30000.0 << 10 << 9 << 2;
        QTest::newRow("40 kHz: every second") << 40000.0 << 10 << 10 << 2;
        QTest::newRow("125 kHz: every seventh") << 125000.0 << 100 << 100 << 7;
        QTest::newRow("12e6/7 Hz: every 86th") << KestrixMasterClockHz / 7 << 1000 << 1000 << 86;
        // Seven of the ten queued frames are still waiting, and they are not traced.
        QTest::newRow("only frames played are traced") << 1000.0 << 10 << 3 << 1;
    }

    void traceKeepsOneFramePer50Microseconds()
    {
        QFETCH(double, clockHz);
        QFETCH(int, queued);
        QFETCH(int, played);
        QFETCH(int, stride);

        Open(clockHz);
        SendCounting(queued, 8);
        // Rounding up makes sure the last of the `played` periods is due; 9 frames at 30 kHz need
        // 300,000 ns.
        Wait(static_cast<int64_t>(std::ceil(played * 1e9 / clockHz)));
        QCOMPARE(Now().framesPlayed, uint64_t(played));

        const std::vector<TracedFrame> traced = Board().RecentFrames();
        // Frames 0, stride, 2*stride and so on are kept, ceil(played / stride) of them; 100 frames
        // at stride 7 keep frames 0 to 98, which is 15 frames.
        QCOMPARE(traced.size(), std::size_t((played + stride - 1) / stride));
        for (std::size_t i = 0; i < traced.size(); ++i) {
            QCOMPARE(traced[i].frame, uint64_t(i * stride));
            QCOMPARE(Dacs(traced[i].dacValues), Dacs(FrameOfEight(traced[i].frame)));
        }
    }

    void traceKeepsTheLatestFrames()
    {
        Open(1000);
        // 5000 frames of one value each, with value i in frame i, so DAC 0 names its frame.
        std::vector<uint16_t> values(5000);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<uint16_t>(i);
        Send(1, values);
        // At 1 kHz, 5000 ms plays all 5000 frames.
        Wait(5000 * Millisecond);
        Board().Advance();

        const std::vector<TracedFrame> traced = Board().RecentFrames();
        // Only the last Capacity frames are kept, oldest first.
        QCOMPARE(traced.size(), PlayedFrameTrace::Capacity);
        for (std::size_t i = 0; i < traced.size(); ++i) {
            const uint64_t frame = 5000 - PlayedFrameTrace::Capacity + i;
            QCOMPARE(traced[i].frame, frame);
            QCOMPARE(traced[i].dacValues[0], uint16_t(frame));
        }
    }
};

QTEST_APPLESS_MAIN(SimulatedBoardTest)
#include "SimulatedBoardTest.moc"
