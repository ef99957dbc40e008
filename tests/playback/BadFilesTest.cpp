// Files a person might pick by mistake, played against a recording device:
// each either plays as the file rules say or fails with a message naming
// the file and the reason, before anything reaches the board; none crashes
// or hangs.
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "tests/support/RecordingDevice.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int32_t Device = 2;
constexpr int Rate = 10;

QString Described(const DeviceCall &call) { return QString::fromStdString(call.Describe()); }

QString SetCount(int count) { return Described(DeviceCall{"DACOutputSetCount", Device, {count}, 0, {}, true}); }

QString Frame(int frames, const QList<uint16_t> &values = {})
{
    DeviceCall call{"DACOutputFrame", Device, {frames}, 0, {}, true};
    call.values.assign(values.begin(), values.end());
    return Described(call);
}

QStringList Start()
{
    DeviceCall open{"DACOutputOpen", Device, {}, Rate * 1000.0, {}, true};
    return {Described(open), SetCount(8)};
}

QStringList Send(int count, int frames, const QList<uint16_t> &values = {})
{
    return {SetCount(count), Frame(frames, values)};
}

QString Pumps(int times) { return QStringLiteral("events x%1").arg(times); }

const QList<uint16_t> OneToEight{1, 2, 3, 4, 5, 6, 7, 8};

constexpr qsizetype Megabyte = 1 << 20;

// The user tests drop to when they run as root, so that file permissions
// apply to them.
constexpr uid_t Nobody = 65534;

// What a playback in a child process reported: its error and its device calls.
struct ChildResult {
    bool ran = false;
    QString error;
    int deviceCalls = 0;
    QString problem;  // why the child could not run as asked
};

}

class BadFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void playsAsTheRulesSay_data();
    void playsAsTheRulesSay();
    void failsBeforeAnyDeviceCall_data();
    void failsBeforeAnyDeviceCall();
    void unreadableFileFailsBeforeAnyDeviceCall();

private:
    QString Write(const QByteArray &content, const QString &name = QStringLiteral("wave.txt"));
    QString PlayCatching();
    ChildResult PlayAsNobody(const QString &path);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordingDevice> device_;
    QStringList transcript_;
    int pumpsInRow_ = 0;
    int pumps_ = 0;
    int stopAt_ = 0;
    std::optional<ScopedEventPump> pump_;
};

void BadFilesTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    device_ = std::make_unique<RecordingDevice>();
    transcript_.clear();
    pumpsInRow_ = 0;
    pumps_ = 0;
    stopAt_ = 0;
    device_->onCall = [this](const DeviceCall &call) {
        transcript_ << Described(call);
        pumpsInRow_ = 0;
    };
    pump_.emplace([this] {
        if (pumpsInRow_++ > 0)
            transcript_.removeLast();
        transcript_ << Pumps(pumpsInRow_);
        if (++pumps_ == stopAt_)
            StopRequested = true;
    });
    DeviceIndex = Device;
    StopRequested = false;
}

void BadFilesTest::cleanup()
{
    pump_.reset();
    device_.reset();
    DataFileName.clear();
}

QString BadFilesTest::Write(const QByteArray &content, const QString &name)
{
    const QString path = dir_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

QString BadFilesTest::PlayCatching()
{
    try {
        Play(Rate);
        return {};
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

void BadFilesTest::playsAsTheRulesSay_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("stopAtLine");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");  // "%1" stands for the file's path

    // A picture or a program: its first NUL ends the text within a few bytes.
    QTest::newRow("program") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20) << 3
                             << (Start() << Send(8, 0) << Pumps(3)) << QString();
    QTest::newRow("picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << 4
                             << (Start() << Send(8, 0) << Pumps(4)) << QString();
    // Bytes with no NUL at all, line ends among them: nothing is a number.
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>(1 + (i * 167) % 255);
    QTest::newRow("binary without NUL") << noise << 40 << (Start() << Send(8, 0) << Pumps(40)) << QString();

    // A 16-bit text ends at its first NUL: the low byte of its first character.
    QTest::newRow("UTF-16 little-endian with mark") << QByteArray("\xFF\xFE" "1\0,\0" "2\0", 8) << 2
                                                    << (Start() << Send(8, 0) << Pumps(2)) << QString();
    QTest::newRow("UTF-16 big-endian with mark") << QByteArray("\xFE\xFF\0" "1\0,\0" "2", 8) << 2
                                                 << (Start() << Send(8, 0) << Pumps(2)) << QString();
    QTest::newRow("UTF-16 little-endian without mark: one value")
        << QByteArray("7\0,\0" "8\0\n\0", 8) << 3 << (Start() << Send(8, 0) << Pumps(3)) << QString();
    // The mark's three bytes make the first line's first entry invalid.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "1,2,3,4,5,6,7,8\n1,2,3,4,5,6,7,8\n") << 3
                                     << (Start() << Send(8, 0) << Pumps(1) << Send(0, 1) << Pumps(1)
                                                 << Send(8, 1, OneToEight) << Pumps(1))
                                     << QString();

    // Lines of a megabyte are read in full.
    QTest::newRow("megabyte of spaces before two values")
        << QByteArray(Megabyte, ' ') + "7,8\n1,2,3\n" << 2
        << (Start() << Send(8, 0) << Pumps(1) << Send(2, 1, {7, 8}) << Pumps(1))
        << QString();
    QTest::newRow("megabyte of leading zeros")
        << QByteArray(Megabyte, '0') + "42\n9,9\n" << 3
        << (Start() << Send(8, 0) << Pumps(1) << Send(1, 1, {42}) << Pumps(1) << Send(2, 1, {9, 9}) << Pumps(1))
        << QString();
    QTest::newRow("megabyte-long number is invalid")
        << QByteArray(Megabyte, '1') + ",2\n" << 2 << (Start() << Send(8, 0) << Pumps(2)) << QString();
    QTest::newRow("eight values, then a megabyte after the end of values")
        << "1,2,3,4,5,6,7,8,," + QByteArray(Megabyte, 'x') + "\n" << 2 << (Start() << Pumps(2)) << QString();
    QTest::newRow("megabyte of values is too wide for a frame")
        << QByteArray("1,2\n") + QByteArray("3,").repeated(Megabyte / 2) << 5
        << (Start() << Send(8, 0) << Pumps(1))
        << QStringLiteral("Line 2 of the data file \"%1\" holds 524288 values");
}

void BadFilesTest::playsAsTheRulesSay()
{
    QFETCH(QByteArray, content);
    QFETCH(int, stopAtLine);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);

    DataFileName = Write(content).toStdString();
    stopAt_ = stopAtLine;

    const QString message = PlayCatching();

    QCOMPARE(transcript_, expected);
    if (error.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.startsWith(error.arg(QString::fromStdString(DataFileName))), qPrintable(message));
}

void BadFilesTest::failsBeforeAnyDeviceCall_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // Opening a named pipe would wait for a writer, and a device never ends.
    QTest::newRow("named pipe") << "pipe" << "not a regular file";
    QTest::newRow("device") << "device" << "not a regular file";
    QTest::newRow("dangling link") << "dangling link" << "No such file or directory";
    QTest::newRow("link loop") << "link loop" << "Too many levels of symbolic links";
}

void BadFilesTest::failsBeforeAnyDeviceCall()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QString path = dir_->filePath(QStringLiteral("picked"));
    const QByteArray native = QFile::encodeName(path);
    if (kind == "pipe") {
        QVERIFY2(mkfifo(native.constData(), 0600) == 0, std::strerror(errno));
    } else if (kind == "device") {
        path = QStringLiteral("/dev/zero");
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link(dir_->filePath(QStringLiteral("gone.txt")), path));
    } else {
        QVERIFY2(symlink(native.constData(), native.constData()) == 0, std::strerror(errno));
    }
    DataFileName = path.toStdString();

    const QString message = PlayCatching();

    QVERIFY2(message.contains('"' + path + '"') && message.contains(reason), qPrintable(message));
    QCOMPARE(transcript_, QStringList());
}

ChildResult BadFilesTest::PlayAsNobody(const QString &path)
{
    ChildResult result;
    int channel[2];
    if (pipe(channel) != 0) {
        result.problem = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only plain system calls and the playback from here on, then _exit:
        // the parent's test framework must not run twice.
        close(channel[0]);
        std::string report;
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0) {
            report = std::string("!cannot become nobody: ") + std::strerror(errno);
        } else {
            device_->calls.clear();
            DataFileName = path.toStdString();
            std::string error;
            try {
                Play(Rate);
            } catch (const std::exception &failure) {
                error = failure.what();
            }
            report = std::to_string(device_->calls.size()) + "\n" + error;
        }
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (report.startsWith('!')) {
        result.problem = QString::fromLocal8Bit(report.mid(1));
        return result;
    }
    const qsizetype newline = report.indexOf('\n');
    result.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0 && newline > 0;
    result.deviceCalls = report.left(newline).toInt();
    result.error = QString::fromLocal8Bit(report.mid(newline + 1));
    return result;
}

void BadFilesTest::unreadableFileFailsBeforeAnyDeviceCall()
{
    // The directory lets everybody in; only the file's own permission stops reading.
    QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther);
    const QString unreadable = Write("1,2,3,4,5,6,7,8\n", QStringLiteral("unreadable.txt"));
    QVERIFY(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    const QString readable = Write("1,2,3,4,5,6,7,8\n", QStringLiteral("readable.txt"));
    QVERIFY(QFile::setPermissions(readable, QFileDevice::ReadOwner | QFileDevice::ReadOther));

    if (geteuid() != 0) {
        DataFileName = unreadable.toStdString();
        const QString message = PlayCatching();
        QVERIFY2(message.contains('"' + unreadable + '"') && message.contains("Permission denied"),
                 qPrintable(message));
        QCOMPARE(transcript_, QStringList());
        return;
    }

    // Root reads whatever the permissions say, so the playback runs in a
    // child that has given up root. The readable file shows that this user
    // gets as far as the device; the unreadable one that it gets no further
    // than the file.
    stopAt_ = 1;
    const ChildResult control = PlayAsNobody(readable);
    if (!control.problem.isEmpty())
        QSKIP(qPrintable("root here cannot give up its privileges: " + control.problem));
    QVERIFY(control.ran);
    QCOMPARE(control.error, QString());
    QCOMPARE(control.deviceCalls, 2);  // the output opened and its count set

    const ChildResult denied = PlayAsNobody(unreadable);
    QVERIFY(denied.ran);
    QVERIFY2(denied.error.contains('"' + unreadable + '"') && denied.error.contains("Permission denied"),
             qPrintable(denied.error));
    QCOMPARE(denied.deviceCalls, 0);
}

QTEST_GUILESS_MAIN(BadFilesTest)
#include "BadFilesTest.moc"
