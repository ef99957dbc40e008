// The playback engine against a recording device and a scripted event pump:
// which calls reach the board, with which values, in which order, and where
// the events are dispatched between them.
#include "device/Kestrix.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "playback/PlaybackClock.h"
#include "tests/support/RecordingDevice.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int32_t Device = 3;
constexpr int Rate = 25;  // kHz

using Values = QList<int>;

// ---- Fixture files ----

QByteArray LineOf(const Values &values)
{
    QByteArrayList entries;
    for (int value : values)
        entries << QByteArray::number(value);
    return entries.join(',');
}

Values Sequence(int first, int count)
{
    Values values;
    for (int i = 0; i < count; ++i)
        values << first + i;
    return values;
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

// ---- Expected calls, described as the recording device describes them ----

QString Open(int rateKHz = Rate)
{
    DeviceCall call;
    call.function = "DACOutputOpen";
    call.device = Device;
    call.clockHz = rateKHz * 1000.0;
    return QString::fromStdString(call.Describe());
}

QString SetCount(int count)
{
    return QString::fromStdString(DeviceCall{"DACOutputSetCount", Device, {count}, 0, {}, true}.Describe());
}

QString Frame(int frames, const Values &values = {})
{
    DeviceCall call{"DACOutputFrame", Device, {frames}, 0, {}, true};
    call.values.assign(values.begin(), values.end());
    return QString::fromStdString(call.Describe());
}

QString Pumps(int times) { return QStringLiteral("events x%1").arg(times); }

// A send: the count, then the frame call and `refusals` identical repeats.
QStringList Send(int count, int frames, const Values &values = {}, int refusals = 0)
{
    QStringList calls{SetCount(count)};
    for (int i = 0; i <= refusals; ++i)
        calls << Frame(frames, values);
    return calls;
}

QStringList Start(int rateKHz = Rate) { return {Open(rateKHz), SetCount(8)}; }

QList<int32_t> NotReady(int times) { return QList<int32_t>(times, KestrixNotReady); }

}

// Device calls and event dispatches in the order they happened; a run of
// dispatches with no call between them is one entry.
class Transcript {
public:
    void Call(const DeviceCall &call) { entries_ << QString::fromStdString(call.Describe()); pumpsInRow_ = 0; }
    void Pump()
    {
        if (pumpsInRow_++ > 0)
            entries_.removeLast();
        entries_ << Pumps(pumpsInRow_);
    }
    const QStringList &Entries() const { return entries_; }

private:
    QStringList entries_;
    int pumpsInRow_ = 0;
};

class PlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void playsFile_data();
    void playsFile();
    void fileErrorsComeBeforeAnyDeviceCall_data();
    void fileErrorsComeBeforeAnyDeviceCall();
    void goDuringPlaybackRunsNestedPlay();
    void outerPlayResumesAfterNestedOneFails_data();
    void outerPlayResumesAfterNestedOneFails();
    void nestedPlaysUseLittleStack();
    void nothingIsKeptBetweenPlaybacks();
    void playsTheCopyLoadedAtStart();
    void frameCountStopsAtMaximum_data();
    void frameCountStopsAtMaximum();

private:
    QString Write(const QByteArray &content, const QString &name = QStringLiteral("wave.txt"));
    // Runs `action` when the event pump is called for the n-th time (from 1),
    // counting the dispatches of nested playbacks too.
    void At(int pumpCall, std::function<void()> action) { actions_[pumpCall] = std::move(action); }
    void StopAt(int pumpCall) { At(pumpCall, [] { StopRequested = true; }); }
    // Plays DataFileName; returns the error message, empty when none.
    QString PlayCatching(int rateKHz = Rate);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordingDevice> device_;
    Transcript transcript_;
    std::map<int, std::function<void()>> actions_;
    int pumpCalls_ = 0;
    int64_t clockSeconds_ = 0;
    std::optional<ScopedEventPump> pump_;
    std::optional<ScopedPlaybackClock> clock_;
};

void PlaybackTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    device_ = std::make_unique<RecordingDevice>();
    transcript_ = Transcript();
    actions_.clear();
    pumpCalls_ = 0;
    device_->onCall = [this](const DeviceCall &call) { transcript_.Call(call); };
    pump_.emplace([this] {
        transcript_.Pump();
        const auto action = actions_.find(++pumpCalls_);
        if (action != actions_.end())
            action->second();
    });
    // Each reading of the clock is one second after the one before.
    clockSeconds_ = 0;
    clock_.emplace([this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(clockSeconds_++)); });
    DeviceIndex = Device;
    StopRequested = false;
}

void PlaybackTest::cleanup()
{
    clock_.reset();
    pump_.reset();
    device_.reset();
    DataFileName.clear();
}

QString PlaybackTest::Write(const QByteArray &content, const QString &name)
{
    const QString path = dir_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

QString PlaybackTest::PlayCatching(int rateKHz)
{
    try {
        Play(rateKHz);
        return {};
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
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

    DataFileName = Write(content).toStdString();
    device_->frameResults.assign(frameResults.begin(), frameResults.end());
    StopAt(stopAtLine);

    const QString message = PlayCatching();

    QCOMPARE(transcript_.Entries(), expected);
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        const QString wanted = error.contains("%1") ? error.arg(QString::fromStdString(DataFileName)) : error;
        QVERIFY2(message.startsWith(wanted), qPrintable(message));
    }
}

void PlaybackTest::fileErrorsComeBeforeAnyDeviceCall_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing" << "No such file or directory";
    QTest::newRow("directory") << "directory" << "Is a directory";
}

void PlaybackTest::fileErrorsComeBeforeAnyDeviceCall()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString path = kind == "directory" ? dir_->path() : dir_->filePath(QStringLiteral("absent.txt"));
    DataFileName = path.toStdString();
    StopRequested = true;  // a failed load leaves the flag as it was

    const QString message = PlayCatching();

    QVERIFY2(message.contains('"' + path + '"') && message.contains(reason), qPrintable(message));
    QCOMPARE(transcript_.Entries(), QStringList());
    QVERIFY(StopRequested);
}

void PlaybackTest::goDuringPlaybackRunsNestedPlay()
{
    DataFileName = Write(LineOf(OneToEight) + "\n1,2,3,4\n", QStringLiteral("outer.txt")).toStdString();
    const QString nestedFile = Write("9,9,9,9,9,9,9,9\n8,8\n", QStringLiteral("nested.txt"));
    QString nestedError = QStringLiteral("not run");
    // GO during the outer playback's second line; the window closes during
    // the nested playback's second line.
    At(2, [&] {
        DataFileName = nestedFile.toStdString();
        nestedError = PlayCatching(50);
    });
    StopAt(4);

    QCOMPARE(PlayCatching(), QString());

    QCOMPARE(nestedError, QString());
    // The outer playback sends nothing more after the nested one returns.
    const QStringList expected = QStringList() << Start() << Pumps(1) << Send(8, 1, OneToEight) << Pumps(1)
                                               << Start(50) << Pumps(1) << Send(8, 1, Values(8, 9)) << Pumps(1);
    QCOMPARE(transcript_.Entries(), expected);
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

    DataFileName = Write(LineOf(OneToEight) + "\n11,12,13,14\n", QStringLiteral("outer.txt")).toStdString();
    const QString nestedFile = nestedContent.isEmpty() ? dir_->filePath(QStringLiteral("absent.txt"))
                                                       : Write(nestedContent, QStringLiteral("nested.txt"));
    QString message;
    At(2, [&] {
        DataFileName = nestedFile.toStdString();
        message = PlayCatching();
    });
    // Counting the nested playback's one dispatch, if it had one.
    StopAt(nestedCalls.isEmpty() ? 3 : 4);

    QCOMPARE(PlayCatching(), QString());

    QVERIFY2(message.contains(nestedError), qPrintable(message));
    // The outer batch of four, collected before the nested playback, goes
    // out intact at the outer playback's next line.
    const QStringList expected = QStringList() << Start() << Pumps(1) << Send(8, 1, OneToEight) << Pumps(1)
                                               << nestedCalls << Send(4, 1, Sequence(11, 4)) << Pumps(1);
    QCOMPARE(transcript_.Entries(), expected);
}

void PlaybackTest::nestedPlaysUseLittleStack()
{
    // GO pressed 199 times, each inside the playback before it; the
    // innermost playback sees the window close after its first line.
    DataFileName = Write(LineOf(OneToEight)).toStdString();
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
        Play(Rate);
        ++returned;
    });

    Play(Rate);

    QCOMPARE(returned, Depth - 1);
    QCOMPARE(device_->calls.size(), size_t{2 * Depth});
    for (size_t i = 0; i < device_->calls.size(); i += 2) {
        QCOMPARE(QString::fromStdString(device_->calls[i].Describe()), Open());
        QCOMPARE(QString::fromStdString(device_->calls[i + 1].Describe()), SetCount(8));
    }
    // A playback's batch buffer alone is 16 KiB; on the stack it would
    // show in the distance between the outermost and innermost frames.
    const uintptr_t perPlay = (outerFrame - innermostFrame) / (Depth - 1);
    QVERIFY2(perPlay < 4096, qPrintable(QStringLiteral("%1 bytes of stack per nested playback").arg(perPlay)));
}

void PlaybackTest::nothingIsKeptBetweenPlaybacks()
{
    // The first playback stops with a batch of four pending, at line 2.
    DataFileName = Write("1,2,3,4\n5,6,7,8\n").toStdString();
    StopAt(2);
    QCOMPARE(PlayCatching(), QString());

    // The second reads the file again, starts at line 0 with a count of 8
    // and opens the output again at its own rate.
    Write("5,6,7,8\n" + LineOf(OneToEight) + "\n");
    device_->Clear();
    transcript_ = Transcript();
    StopAt(4);
    QCOMPARE(PlayCatching(40), QString());

    const QStringList expected = QStringList() << Start(40) << Send(8, 0) << Pumps(1) << Send(4, 1, {5, 6, 7, 8})
                                               << Pumps(1);
    QCOMPARE(transcript_.Entries(), expected);
}

void PlaybackTest::playsTheCopyLoadedAtStart()
{
    // Each line's count differs from the one before, so each line sends the last.
    const QString path = Write("1\n2,2\n");
    DataFileName = path.toStdString();
    At(1, [&] { Write("3\n4,4\n"); });
    StopAt(3);

    QCOMPARE(PlayCatching(), QString());

    const QStringList expected = QStringList() << Start() << Send(8, 0) << Pumps(1) << Send(1, 1, {1}) << Pumps(1)
                                               << Send(2, 1, {2, 2}) << Pumps(1);
    QCOMPARE(transcript_.Entries(), expected);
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
