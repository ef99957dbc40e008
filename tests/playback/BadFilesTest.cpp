// Files a person might pick by mistake, played against a recording device:
// each either plays as the file rules say or fails with a message naming
// the file and the reason, before anything reaches the board; none crashes
// or hangs.
#include "playback/Playback.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/ScriptedPlayback.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const Values OneToEight = Sequence(1, 8);

constexpr qsizetype Megabyte = 1 << 20;

// The user tests drop to when they run as root, so that file permissions
// apply to them.
constexpr uid_t Nobody = 65534;

// A symbolic link at `path` to `target`, which need not exist.
QString Link(const QString &target, const QString &path)
{
    if (symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot link %s: %s", qPrintable(path), std::strerror(errno));
    return path;
}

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
    ChildResult PlayAsNobody(const QString &path);

    std::unique_ptr<FixtureFiles> files_;
    std::unique_ptr<ScriptedPlayback> playback_;
};

void BadFilesTest::init()
{
    files_ = std::make_unique<FixtureFiles>();
    playback_ = std::make_unique<ScriptedPlayback>();
}

void BadFilesTest::cleanup()
{
    playback_.reset();
    files_.reset();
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

    DataFileName = files_->Write(content).toStdString();
    playback_->StopAt(stopAtLine);

    const QString message = PlayCatching();

    QCOMPARE(playback_->Transcript(), expected);
    if (error.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.startsWith(error.arg(QString::fromStdString(DataFileName))), qPrintable(message));
}

void BadFilesTest::failsBeforeAnyDeviceCall_data()
{
    QTest::addColumn<FixtureFile>("pick");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << FixtureFile([](const FixtureFiles &files) { return files.Path("absent.txt"); })
                             << "No such file or directory";
    QTest::newRow("directory") << FixtureFile([](const FixtureFiles &files) { return files.Directory(); })
                               << "Is a directory";
    // Opening a named pipe would wait for a writer, and a device never ends.
    QTest::newRow("named pipe") << FixtureFile([](const FixtureFiles &files) { return files.Pipe("picked"); })
                                << "not a regular file";
    QTest::newRow("device") << FixtureFile([](const FixtureFiles &) { return QStringLiteral("/dev/zero"); })
                            << "not a regular file";
    QTest::newRow("dangling link")
        << FixtureFile([](const FixtureFiles &files) { return Link(files.Path("gone.txt"), files.Path("picked")); })
        << "No such file or directory";
    QTest::newRow("link loop")
        << FixtureFile([](const FixtureFiles &files) { return Link(files.Path("picked"), files.Path("picked")); })
        << "Too many levels of symbolic links";
}

void BadFilesTest::failsBeforeAnyDeviceCall()
{
    QFETCH(FixtureFile, pick);
    QFETCH(QString, reason);

    const QString path = pick(*files_);
    DataFileName = path.toStdString();
    StopRequested = true;  // a failed load leaves the flag as it was

    const QString message = PlayCatching();

    QVERIFY2(message.contains('"' + path + '"') && message.contains(reason), qPrintable(message));
    QCOMPARE(playback_->Transcript(), QStringList());
    QVERIFY(StopRequested);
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
            playback_->device.Clear();
            DataFileName = path.toStdString();
            std::string error;
            try {
                Play(ScriptedRateKHz);
            } catch (const std::exception &failure) {
                error = failure.what();
            }
            report = std::to_string(playback_->device.calls.size()) + "\n" + error;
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
    QFile::setPermissions(files_->Directory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    const QString unreadable = files_->Write("1,2,3,4,5,6,7,8\n", QStringLiteral("unreadable.txt"));
    QVERIFY(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    const QString readable = files_->Write("1,2,3,4,5,6,7,8\n", QStringLiteral("readable.txt"));
    QVERIFY(QFile::setPermissions(readable, QFileDevice::ReadOwner | QFileDevice::ReadOther));

    if (geteuid() != 0) {
        DataFileName = unreadable.toStdString();
        const QString message = PlayCatching();
        QVERIFY2(message.contains('"' + unreadable + '"') && message.contains("Permission denied"),
                 qPrintable(message));
        QCOMPARE(playback_->Transcript(), QStringList());
        return;
    }

    // Root reads whatever the permissions say, so the playback runs in a
    // child that has given up root. The readable file shows that this user
    // gets as far as the device; the unreadable one that it gets no further
    // than the file.
    playback_->StopAt(1);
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
