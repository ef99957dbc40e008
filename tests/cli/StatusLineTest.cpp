// tarvex-cli's status line, driven with chosen times: the elapsed time as
// it reads where tenths round up into the next minute or hour, the line
// rate measured over each refresh's own interval, and the signal handlers
// that stop playing without breaking a blocking call.
#include "cli/Console.h"
#include "cli/StatusLine.h"

#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

// What the status line wrote to its terminal, each refresh from its \r on.
QStringList Refreshes(std::FILE *terminal)
{
    std::fflush(terminal);
    std::rewind(terminal);
    QByteArray written;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, terminal)) > 0;)
        written.append(buffer, static_cast<qsizetype>(got));
    QStringList refreshes;
    for (const QByteArray &part : written.split('\r'))
        if (!part.trimmed().isEmpty())
            refreshes << QString::fromUtf8(part).trimmed();
    return refreshes;
}

}  // namespace

class StatusLineTest : public QObject {
    Q_OBJECT

private slots:
    void elapsedTime_data();
    void elapsedTime();
    void lineRateOfEachInterval();
    void stopSignalsRestartBlockingCalls();
};

void StatusLineTest::elapsedTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("shown");

    QTest::newRow("seconds") << 3.44 << "3.4 s";
    QTest::newRow("up into a minute") << 59.96 << "1:00.0";
    QTest::newRow("minutes") << 63.42 << "1:03.4";
    QTest::newRow("up into the next minute") << 119.96 << "2:00.0";
    QTest::newRow("up into an hour") << 3599.97 << "1:00:00.0";
    QTest::newRow("hours") << 3723.4 << "1:02:03.4";
}

void StatusLineTest::elapsedTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, shown);

    std::FILE *terminal = std::tmpfile();
    QVERIFY(terminal);
    const SteadyClock::time_point start{};
    StatusLine line(terminal, start);
    line.Refresh(start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds)), 0,
                 PlaybackTally{});
    const QStringList refreshes = Refreshes(terminal);
    std::fclose(terminal);

    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(refreshes[0].section("  ", 0, 0), shown);
}

// A steady board: 75 lines in every quarter second, so 300 a second at
// every refresh, never the lines so far over the latest interval.
void StatusLineTest::lineRateOfEachInterval()
{
    std::FILE *terminal = std::tmpfile();
    QVERIFY(terminal);
    const SteadyClock::time_point start{};
    StatusLine line(terminal, start);
    for (int refresh = 1; refresh <= 4; ++refresh)
        line.Refresh(start + refresh * 250ms, 75 * static_cast<uint64_t>(refresh), PlaybackTally{});
    const QStringList refreshes = Refreshes(terminal);
    std::fclose(terminal);

    QCOMPARE(refreshes.size(), 4);
    for (const QString &refresh : refreshes)
        QCOMPARE(refresh.section("  ", 1, 1), QString("300 lines/s"));
}

// A Ctrl-C that arrives while the program writes to the terminal, or waits
// inside the maker's library, must not make that call fail with EINTR.
void StatusLineTest::stopSignalsRestartBlockingCalls()
{
    CatchStopRequests();
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction installed {};
        QCOMPARE(sigaction(signal, nullptr, &installed), 0);
        QVERIFY2(installed.sa_flags & SA_RESTART, qPrintable(QString("signal %1").arg(signal)));
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

QTEST_APPLESS_MAIN(StatusLineTest)
#include "StatusLineTest.moc"
