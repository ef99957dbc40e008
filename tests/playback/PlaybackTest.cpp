// The playback engine against a recording device and a scripted event pump:
// which calls reach the board, with which values, in which order, and where
// the events are dispatched between them.
#include "device/Kestrix.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "playback/RefusalWait.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/ScriptedPlayback.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

// ---- Fixture files ----

QByteArray LineOf(const Values &values)
{
    QByteArrayList entries;
    for (int value : values)
        entries << QByteArray::number(value);
    return entries.join(',');
}

Values Repeated(const Values &frame, int times)
{
    Values values;
    for (int i = 0; i < times; ++i)
        values << frame;
    return values;
}

// The values of `count` frames read from `lines` from line `first` on,
// wrapping from the last line to the first as the engine does.
Values Wrapped(const QList<Values> &lines, int first, int count)
{
    Values values;
    for (int i = 0; i < count; ++i)
        values << lines[(first + i) % lines.size()];
    return values;
}

QByteArray FileOf(const QList<Values> &lines)
{
    QByteArray content;
    for (const Values &line : lines)
        content += LineOf(line) + '\n';
    return content;
}

const Values OneToEight = Sequence(1, 8);

// Ten lines of eight different values each.
QList<Values> TenFullLines()
{
    QList<Values> lines;
    for (int i = 0; i < 10; ++i)
        lines << Sequence(i * 8 + 1, 8);
    return lines;
}

QList<int32_t> NotReady(int times) { return QList<int32_t>(times, KestrixNotReady); }

}

class PlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void playsFile_data();
    void playsFile();
    void pausesComeBetweenRefusedSendsOnly();
    void refusalLimitHoldsWhilePausing();
    void goDuringPlaybackRunsNestedPlay();
    void outerPlayResumesAfterNestedOneFails_data();
    void outerPlayResumesAfterNestedOneFails();
    void nestedPlaysUseLittleStack();
    void nothingIsKeptBetweenPlaybacks();
    void tallyStartsAfreshWithEachPlay();
    void playsTheCopyLoadedAtStart();
    void frameCountStopsAtMaximum_data();
    void frameCountStopsAtMaximum();

private:
    std::unique_ptr<FixtureFiles> files_;
    std::unique_ptr<ScriptedPlayback> playback_;
};

void PlaybackTest::init()
{
    files_ = std::make_unique<FixtureFiles>();
    playback_ = std::make_unique<ScriptedPlayback>();
}

void PlaybackTest::cleanup()
{
    playback_.reset();
    files_.reset();
}

void PlaybackTest::playsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("stopAtLine");
    QTest::addColumn<QList<int32_t>>("frameResults");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");  // "%1" stands for the file's path

    const QList<Values> ten = TenFullLines();
    QTest::newRow("full lines: a send every 1023 lines, wrapping")
        << FileOf(ten) << 2050 << QList<int32_t>{}
        << (Start() << Pumps(1022) << Send(8, 1023, Wrapped(ten, 0, 1023)) << Pumps(1023)
                    << Send(8, 1023, Wrapped(ten, 1023, 1023)) << Pumps(5))
        << QString();

    QTest::newRow("one-line file repeats its frame")
        << LineOf(OneToEight) << 1023 << QList<int32_t>{}
        << (Start() << Pumps(1022) << Send(8, 1023, Repeated(OneToEight, 1023)) << Pumps(1))
        << QString();

    const Values four = Sequence(1, 4);
    QTest::newRow("first line of four: empty send of 8, then batches of four by size")
        << LineOf(four) + ",,,," << 2048 << QList<int32_t>{}
        << (Start() << Send(8, 0) << Pumps(2046) << Send(4, 2047, Repeated(four, 2047)) << Pumps(2))
        << QString();

    QTest::newRow("lines of one value: empty send of 8, then batches of 8191 frames")
        << QByteArray("7\n") << 8192 << QList<int32_t>{}
        << (Start() << Send(8, 0) << Pumps(8190) << Send(1, 8191, Repeated({7}, 8191)) << Pumps(2))
        << QString();

    const Values nine = Sequence(1, 9);
    QTest::newRow("first line of nine: empty send of 8, then batches of nine by size")
        << LineOf(nine) << 910 << QList<int32_t>{}
        << (Start() << Send(8, 0) << Pumps(909) << Send(9, 910, Repeated(nine, 910)) << Pumps(1))
        << QString();

    QTest::newRow("eight then four")
        << LineOf(OneToEight) + "\n1,2,3,4,,,,\n" << 3 << QList<int32_t>{}
        << (Start() << Pumps(1) << Send(8, 1, OneToEight) << Pumps(1) << Send(4, 1, four) << Pumps(1))
        << QString();

    QTest::newRow("line without values between full lines")
        << LineOf(OneToEight) + "\n\n" + LineOf(Sequence(11, 8)) << 3 << QList<int32_t>{}
        << (Start() << Pumps(1) << Send(8, 1, OneToEight) << Pumps(1) << Send(0, 1) << Pumps(1))
        << QString();

    QTest::newRow("no line yields values: only the first empty send")
        << QByteArray("\n,1\nabc\n5000,1,2\n") << 12 << QList<int32_t>{}
        << (Start() << Send(8, 0) << Pumps(12))
        << QString();

    QTest::newRow("count change right after a send by size")
        << FileOf(QList<Values>(1023, OneToEight)) + "1,2,3,4\n"
        << 1024 << QList<int32_t>{}
        << (Start() << Pumps(1022) << Send(8, 1023, Repeated(OneToEight, 1023)) << Pumps(1) << Send(8, 0)
                    << Pumps(1))
        << QString();

    QTest::newRow("stop in the middle of a batch drops its frames")
        << LineOf(OneToEight) << 500 << QList<int32_t>{}
        << (Start() << Pumps(500))
        << QString();

    QTest::newRow("stop on a sending line: the send and its repeats finish")
        << LineOf(OneToEight) << 1023 << NotReady(2)
        << (Start() << Pumps(1022) << Send(8, 1023, Repeated(OneToEight, 1023), 2) << Pumps(1))
        << QString();

    QTest::newRow("not ready a few times: repeated at once, no events between")
        << LineOf(OneToEight) + "\n1\n" << 3 << NotReady(3)
        << (Start() << Pumps(1) << Send(8, 1, OneToEight, 3) << Pumps(1) << Send(1, 1, {1}) << Pumps(1))
        << QString();

    // The clock reads once at the first refusal and once after each repeat,
    // a second apart: 30 refusals span 29 seconds, 31 span 30.
    QTest::newRow("refused for just under the limit, then accepted")
        << LineOf(OneToEight) + "\n1\n" << 2 << NotReady(30)
        << (Start() << Pumps(1) << Send(8, 1, OneToEight, 30) << Pumps(1))
        << QString();

    QTest::newRow("refused for the limit: playback ends")
        << LineOf(OneToEight) + "\n1\n" << 2 << NotReady(31 + 5)
        << (Start() << Pumps(1) << Send(8, 1, OneToEight, 30))
        << QStringLiteral("The board has not accepted data for 30 seconds");

    QTest::newRow("refusals are timed for each send on its own")
        << LineOf(OneToEight) + "\n1\n" << 3 << (NotReady(20) << 0 << NotReady(20))
        << (Start() << Pumps(1) << Send(8, 1, OneToEight, 20) << Pumps(1) << Send(1, 1, {1}, 20) << Pumps(1))
        << QString();

    // Wide lines count from 10001, clear of the end marker.
    const Values wideA = Sequence(10001, 5000);
    const Values wideB = Sequence(20001, 5000);
    QTest::newRow("wide line with the batch's count but no room: pending batch goes first")
        << FileOf({wideA, wideB}) << 3 << QList<int32_t>{}
        << (Start() << Send(8, 0) << Pumps(1) << Send(5000, 1, wideA) << Send(5000, 1, wideB) << Pumps(1)
                    << Send(5000, 1, wideA) << Pumps(1))
        << QString();

    const Values wideC = Sequence(1, 300);
    const Values wideD = Sequence(301, 300);
    QTest::newRow("new count with more values than free slots starts at slot 0")
        << FileOf(QList<Values>(1000, OneToEight) << wideC << wideD) << 1003 << QList<int32_t>{}
        << (Start() << Pumps(1000) << Send(8, 1000, Repeated(OneToEight, 1000)) << Pumps(2)
                    << Send(300, 2, wideC + wideD) << Pumps(1))
        << QString();

    const Values widest = Sequence(10001, 8192);
    QTest::newRow("line of 8192 values is one frame")
        << LineOf(widest) << 2 << QList<int32_t>{}
        << (Start() << Send(8, 0) << Pumps(1) << Send(8192, 1, widest) << Send(8192, 1, widest) << Pumps(1))
        << QString();

    QTest::newRow("line of 8193 values ends playback")
        << LineOf(OneToEight) + "\n" + LineOf(Sequence(10001, 8193)) << 5 << QList<int32_t>{}
        << (Start() << Pumps(1))
        << QStringLiteral("Line 2 of the data file \"%1\" holds 8193 values");

    QTest::newRow("empty file: fails after open and count")
        << QByteArray() << 1 << QList<int32_t>{}
        << Start()
        << QStringLiteral("The data file \"%1\" has no lines.");

    QTest::newRow("text after a NUL is not played")
        << QByteArray("1,2\n\0" "3,4,5,6,7,8,9,10\n", 22) << 2 << QList<int32_t>{}
        << (Start() << Send(8, 0) << Pumps(2))
        << QString();
}

void PlaybackTest::playsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, stopAtLine);
    QFETCH(QList<int32_t>, frameResults);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);

    DataFileName = files_->Write(content).toStdString();
    playback_->device.frameResults.assign(frameResults.begin(), frameResults.end());
    playback_->StopAt(stopAtLine);

    const QString message = PlayCatching();

    QCOMPARE(playback_->Transcript(), expected);
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        const QString wanted = error.contains("%1") ? error.arg(QString::fromStdString(DataFileName)) : error;
        QVERIFY2(message.startsWith(wanted), qPrintable(message));
    }
}

void PlaybackTest::pausesComeBetweenRefusedSendsOnly()
{
    DataFileName = files_->Write(LineOf(OneToEight) + "\n1\n").toStdString();
    playback_->device.frameResults.assign({KestrixNotReady, KestrixNotReady, KestrixNotReady});
    playback_->StopAt(3);
    // The device calls made before each pause, and the pause.
    QList<size_t> callsBeforePause;
    QList<std::chrono::nanoseconds> pauses;
    const ScopedRefusalWait waits([&](std::chrono::nanoseconds pause) {
        callsBeforePause << playback_->device.calls.size();
        pauses << pause;
    });

    QCOMPARE(PlayCatching(), QString());

    // The same calls as repeating at once, with a pause after each refusal.
    QCOMPARE(playback_->Transcript(),
             Start() << Pumps(1) << Send(8, 1, OneToEight, 3) << Pumps(1) << Send(1, 1, {1}) << Pumps(1));
    const size_t firstFrameCall = 3;  // after the open and two counts
    QCOMPARE(callsBeforePause, (QList<size_t>{firstFrameCall + 1, firstFrameCall + 2, firstFrameCall + 3}));
    for (std::chrono::nanoseconds pause : pauses)
        QVERIFY(pause > std::chrono::nanoseconds::zero() && pause <= LongestRefusalPause);
}

void PlaybackTest::refusalLimitHoldsWhilePausing()
{
    // A board that never takes the first batch, on a clock that only the
    // pauses move.
    DataFileName = files_->Write(LineOf(OneToEight)).toStdString();
    playback_->device.frameResults.assign(3000, KestrixNotReady);
    std::chrono::nanoseconds now{0};
    const ScopedPlaybackClock clock([&now] { return std::chrono::steady_clock::time_point(now); });
    int pauses = 0;
    const ScopedRefusalWait waits([&](std::chrono::nanoseconds pause) {
        now += pause;
        ++pauses;
    });

    const QString message = PlayCatching(1);

    QVERIFY2(message.startsWith("The board has not accepted data for 30 seconds"), qPrintable(message));
    QVERIFY2(now >= BoardRefusalLimit && now < BoardRefusalLimit + LongestRefusalPause,
             qPrintable(QStringLiteral("gave up after %1 s").arg(std::chrono::duration<double>(now).count())));
    // The first send and one repeat after each pause, all refused.
    QCOMPARE(playback_->device.CallsTo("DACOutputFrame").size(), size_t(pauses + 1));
    QCOMPARE(LatestPlaybackTally().refusals, uint64_t(pauses + 1));
}

void PlaybackTest::goDuringPlaybackRunsNestedPlay()
{
    DataFileName = files_->Write(LineOf(OneToEight) + "\n1,2,3,4\n", QStringLiteral("outer.txt")).toStdString();
    const QString nestedFile = files_->Write("9,9,9,9,9,9,9,9\n8,8\n", QStringLiteral("nested.txt"));
    QString nestedError = QStringLiteral("not run");
    // GO during the outer playback's second line; the window closes during
    // the nested playback's second line.
    playback_->At(2, [&] {
        DataFileName = nestedFile.toStdString();
        nestedError = PlayCatching(50);
    });
    playback_->StopAt(4);

    QCOMPARE(PlayCatching(), QString());

    QCOMPARE(nestedError, QString());
    // The outer playback sends nothing more after the nested one returns.
    const QStringList expected = QStringList() << Start() << Pumps(1) << Send(8, 1, OneToEight) << Pumps(1)
                                               << Start(50) << Pumps(1) << Send(8, 1, Values(8, 9)) << Pumps(1);
    QCOMPARE(playback_->Transcript(), expected);
}

void PlaybackTest::outerPlayResumesAfterNestedOneFails_data()
{
    QTest::addColumn<QByteArray>("nestedContent");  // empty: the nested file is missing
    QTest::addColumn<QStringList>("nestedCalls");
    QTest::addColumn<QString>("nestedError");

    QTest::newRow("nested file missing") << QByteArray() << QStringList() << "No such file or directory";
    QTest::newRow("nested line too wide")
        << "7,7\n" + LineOf(Values(9000, 7)) << (Start() << Send(8, 0) << Pumps(1)) << "holds 9000 values";
}

void PlaybackTest::outerPlayResumesAfterNestedOneFails()
{
    QFETCH(QByteArray, nestedContent);
    QFETCH(QStringList, nestedCalls);
    QFETCH(QString, nestedError);

    DataFileName = files_->Write(LineOf(OneToEight) + "\n11,12,13,14\n", QStringLiteral("outer.txt")).toStdString();
    const QString nestedFile = nestedContent.isEmpty() ? files_->Path(QStringLiteral("absent.txt"))
                                                       : files_->Write(nestedContent, QStringLiteral("nested.txt"));
    QString message;
    playback_->At(2, [&] {
        DataFileName = nestedFile.toStdString();
        message = PlayCatching();
    });
    // Counting the nested playback's one dispatch, if it had one.
    playback_->StopAt(nestedCalls.isEmpty() ? 3 : 4);

    QCOMPARE(PlayCatching(), QString());

    QVERIFY2(message.contains(nestedError), qPrintable(message));
    // The outer batch of four, collected before the nested playback, goes
    // out intact at the outer playback's next line.
    const QStringList expected = QStringList() << Start() << Pumps(1) << Send(8, 1, OneToEight) << Pumps(1)
                                               << nestedCalls << Send(4, 1, Sequence(11, 4)) << Pumps(1);
    QCOMPARE(playback_->Transcript(), expected);
}

void PlaybackTest::nestedPlaysUseLittleStack()
{
    // GO pressed 199 times, each inside the playback before it; the
    // innermost playback sees the window close after its first line.
    DataFileName = files_->Write(LineOf(OneToEight)).toStdString();
    constexpr int Depth = 200;
    int depth = 1;
    int returned = 0;
    uintptr_t outerFrame = 0;
    uintptr_t innermostFrame = 0;
    const ScopedEventPump nesting([&] {
        const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (depth == 1)
            outerFrame = frame;
        if (depth == Depth) {
            innermostFrame = frame;
            StopRequested = true;
            return;
        }
        ++depth;
        Play(ScriptedRateKHz);
        ++returned;
    });

    Play(ScriptedRateKHz);

    QCOMPARE(returned, Depth - 1);
    QCOMPARE(playback_->device.calls.size(), size_t{2 * Depth});
    for (size_t i = 0; i < playback_->device.calls.size(); i += 2) {
        QCOMPARE(QString::fromStdString(playback_->device.calls[i].Describe()), Open());
        QCOMPARE(QString::fromStdString(playback_->device.calls[i + 1].Describe()), SetCount(8));
    }
    // A playback's batch buffer alone is 16 KiB; on the stack it would
    // show in the distance between the outermost and innermost frames.
    const uintptr_t perPlay = (outerFrame - innermostFrame) / (Depth - 1);
    QVERIFY2(perPlay < 4096, qPrintable(QStringLiteral("%1 bytes of stack per nested playback").arg(perPlay)));
}

void PlaybackTest::nothingIsKeptBetweenPlaybacks()
{
    // The first playback stops with a batch of four pending, at line 2.
    DataFileName = files_->Write("1,2,3,4\n5,6,7,8\n").toStdString();
    playback_->StopAt(2);
    QCOMPARE(PlayCatching(), QString());

    // The second reads the file again, starts at line 0 with a count of 8
    // and opens the output again at its own rate.
    files_->Write("5,6,7,8\n" + LineOf(OneToEight) + "\n");
    playback_->device.Clear();
    playback_->ClearTranscript();
    playback_->StopAt(4);
    QCOMPARE(PlayCatching(40), QString());

    const QStringList expected = QStringList() << Start(40) << Send(8, 0) << Pumps(1) << Send(4, 1, {5, 6, 7, 8})
                                               << Pumps(1);
    QCOMPARE(playback_->Transcript(), expected);
}

// tarvex-cli's summary reports the latest Play alone: three loops of a
// one-line file, then a Play stopped after its first line, which counts the
// one loop that line finishes, not four.
void PlaybackTest::tallyStartsAfreshWithEachPlay()
{
    DataFileName = files_->Write(LineOf(OneToEight) + "\n").toStdString();
    playback_->StopAt(3);
    QCOMPARE(PlayCatching(), QString());
    QCOMPARE(LatestPlaybackTally().loops, uint64_t{3});

    playback_->ClearTranscript();
    playback_->StopAt(4);  // dispatches count on from the first Play's
    QCOMPARE(PlayCatching(), QString());
    QCOMPARE(LatestPlaybackTally().loops, uint64_t{1});
}

void PlaybackTest::playsTheCopyLoadedAtStart()
{
    // Each line's count differs from the one before, so each line sends the last.
    const QString path = files_->Write("1\n2,2\n");
    DataFileName = path.toStdString();
    playback_->At(1, [&] { files_->Write("3\n4,4\n"); });
    playback_->StopAt(3);

    QCOMPARE(PlayCatching(), QString());

    const QStringList expected = QStringList() << Start() << Send(8, 0) << Pumps(1) << Send(1, 1, {1}) << Pumps(1)
                                               << Send(2, 1, {2, 2}) << Pumps(1);
    QCOMPARE(playback_->Transcript(), expected);
}

void PlaybackTest::frameCountStopsAtMaximum_data()
{
    QTest::addColumn<int32_t>("before");
    QTest::addColumn<int32_t>("after");

    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    QTest::newRow("empty batch") << 0 << 1;
    QTest::newRow("ordinary") << 1022 << 1023;
    QTest::newRow("reaches the maximum") << Max - 1 << Max;
    QTest::newRow("stays at the maximum") << Max << Max;
}

void PlaybackTest::frameCountStopsAtMaximum()
{
    QFETCH(int32_t, before);
    QFETCH(int32_t, after);
    QCOMPARE(CountOneMoreFrame(before), after);
}

QTEST_GUILESS_MAIN(PlaybackTest)
#include "PlaybackTest.moc"
