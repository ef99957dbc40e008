// The simulated board's window: what it shows for known device calls on a
// board whose clock the test moves by hand, and that it never takes the
// focus from the program's windows.
#include "boardwindow-qt/ScopeView.h"
#include "boardwindow-qt/SimulatedBoardWindow.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/ClockRate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// A board on a clock that only moves when the test says so, with the
// window that shows it. 20 kHz makes the ring keep every frame played.
class ShownBoard {
public:
    static constexpr double TestClockHz = 20000;
    static constexpr int64_t FramePeriodNs = 50000;

    ShownBoard() : board([this] { return now; }), window(board, QStringLiteral("no maker's library was found")) {}

    void Open(double hz = TestClockHz)
    {
        board.DACOutputOpen(0, &hz);
    }

    // Queues `frames` frames of `count` values, each frame the same.
    void Send(int32_t count, int32_t frames, const std::vector<uint16_t> &frame = {})
    {
        std::vector<uint16_t> values;
        for (int32_t i = 0; i < frames; ++i)
            for (int32_t v = 0; v < count; ++v)
                values.push_back(v < static_cast<int32_t>(frame.size()) ? frame[v] : 0);
        board.DACOutputSetCount(0, count);
        QCOMPARE(board.DACOutputFrame(0, frames, values.data()), SimulatedBoard::Success);
    }

    // Lets `frames` periods of the test clock go by, with no device call.
    void Elapse(int64_t frames) { now += frames * FramePeriodNs; }

    int64_t now = 1'000'000'000;
    SimulatedBoard board;
    SimulatedBoardWindow window;
};

std::vector<uint16_t> ChannelValues(uint16_t first, int step)
{
    std::vector<uint16_t> values;
    for (int channel = 0; channel < 8; ++channel)
        values.push_back(static_cast<uint16_t>(first + step * channel));
    return values;
}

// Reads a trace back as the 16-bit values its heights stand for.
std::vector<double> ValuesDrawn(const QPolygonF &points, const QRectF &plot)
{
    std::vector<double> values;
    for (const QPointF &point : points)
        values.push_back((plot.bottom() - point.y()) / plot.height() * 65535.0);
    return values;
}

}  // namespace

class SimulatedBoardWindowTest : public QObject {
    Q_OBJECT

private slots:
    void titleSaysWhy_data();
    void titleSaysWhy();
    void clock_data();
    void clock();
    void counters_data();
    void counters();
    void valuesPerFrame_data();
    void valuesPerFrame();
    void traces_data();
    void traces();
    void channelsColouredApart();
    void refreshesItselfOnlyWhileShown();
    void saysItTakesNoFocus();
    void leavesFocusWhereItWas();
};

void SimulatedBoardWindowTest::titleSaysWhy_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("why");

    const int simulated = static_cast<int>(KestrixSource::SimulatedBoard);
    const QString library = QStringLiteral("/opt/kestrix/libKestrix.so");
    QTest::newRow("no library found") << simulated << QString() << QString()
                                      << "no maker's library was found";
    QTest::newRow("library would not load")
        << simulated << library << library + " could not be loaded: wrong ELF class: ELFCLASS32"
        << "the maker's library at " + library + " could not be used: it could not be loaded: wrong ELF class: ELFCLASS32";
    QTest::newRow("library lacks a function")
        << simulated << library << library + " has no function DACOutputFrame"
        << "the maker's library at " + library + " could not be used: it has no function DACOutputFrame";
    QTest::newRow("reason that does not name the file")
        << simulated << library << "permission denied"
        << "the maker's library at " + library + " could not be used: permission denied";
    QTest::newRow("a board put in place") << static_cast<int>(KestrixSource::Replaced) << QString() << QString()
                                          << "it was put in place of the device library";
}

void SimulatedBoardWindowTest::titleSaysWhy()
{
    QFETCH(int, source);
    QFETCH(QString, path);
    QFETCH(QString, problem);
    QFETCH(QString, why);

    const KestrixChoice choice{static_cast<KestrixSource>(source), path.toStdString(), problem.toStdString()};
    QCOMPARE(WhySimulatedBoard(choice), why);

    SimulatedBoard board([] { return int64_t{0}; });
    const SimulatedBoardWindow window(board, WhySimulatedBoard(choice));
    QCOMPARE(window.windowTitle(), "Simulated Tarvex board: " + why);
}

void SimulatedBoardWindowTest::clock_data()
{
    QTest::addColumn<double>("openHz");        // 0: the output is not opened
    QTest::addColumn<int>("sliderPosition");   // 0: the slider is not moved
    QTest::addColumn<QString>("clockText");
    QTest::addColumn<QString>("outputText");

    QTest::newRow("nothing yet") << 0.0 << 0 << "Clock: not set yet" << "Output: not opened yet";
    QTest::newRow("opened at 10 kHz") << 10000.0 << 0 << "Clock: 10 kHz" << "Output: open";
    QTest::newRow("opened at 1 kHz") << 1000.0 << 0 << "Clock: 1 kHz" << "Output: open";
    QTest::newRow("slider to 125 after open") << 10000.0 << 125 << "Clock: 125 kHz" << "Output: open";
    QTest::newRow("slider to 64: divisor 188") << 10000.0 << 64 << "Clock: 63.83 kHz" << "Output: open";
    QTest::newRow("slider to 1") << 125000.0 << 1 << "Clock: 1 kHz" << "Output: open";
    QTest::newRow("slider before any open") << 0.0 << 25 << "Clock: 25 kHz" << "Output: not opened yet";
    QTest::newRow("opened at the board's fastest") << 12e6 << 0 << "Clock: 12000 kHz" << "Output: open";
}

void SimulatedBoardWindowTest::clock()
{
    QFETCH(double, openHz);
    QFETCH(int, sliderPosition);
    QFETCH(QString, clockText);
    QFETCH(QString, outputText);

    ShownBoard shown;
    // The board answers the slider's calls, as the program's simulated board does.
    const ScopedKestrixBackend inPlace(shown.board);
    if (openHz > 0)
        shown.Open(openHz);
    if (sliderPosition > 0)
        ApplyClockRate(sliderPosition);
    shown.window.Refresh();

    QCOMPARE(shown.window.ClockLabel()->text(), clockText);
    QCOMPARE(shown.window.OutputLabel()->text(), outputText);
}

void SimulatedBoardWindowTest::counters_data()
{
    QTest::addColumn<int>("bursts");        // times the frames are sent and the time passes
    QTest::addColumn<int>("framesSent");    // per burst, 8 values each
    QTest::addColumn<int>("framesElapsed"); // per burst
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("queue");
    QTest::addColumn<int>("queueBar");
    QTest::addColumn<QString>("underruns");

    QTest::newRow("just queued") << 1 << 100 << 0 << "Frames played: 0"
                                 << "Queue: 800 of 65536 values (100 frames)" << 800 << "Underruns: 0";
    QTest::newRow("draining") << 1 << 100 << 40 << "Frames played: 40"
                              << "Queue: 480 of 65536 values (60 frames)" << 480 << "Underruns: 0";
    QTest::newRow("drained on the last tick") << 1 << 100 << 100 << "Frames played: 100"
                                              << "Queue: 0 of 65536 values (0 frames)" << 0 << "Underruns: 0";
    QTest::newRow("ran dry") << 1 << 100 << 150 << "Frames played: 100"
                             << "Queue: 0 of 65536 values (0 frames)" << 0 << "Underruns: 1";
    QTest::newRow("ran dry twice") << 2 << 100 << 150 << "Frames played: 200"
                                   << "Queue: 0 of 65536 values (0 frames)" << 0 << "Underruns: 2";
}

// The board's state as the window's poll finds it: only the window moves the
// board on after the last call, as when the program has stopped sending.
void SimulatedBoardWindowTest::counters()
{
    QFETCH(int, bursts);
    QFETCH(int, framesSent);
    QFETCH(int, framesElapsed);
    QFETCH(QString, played);
    QFETCH(QString, queue);
    QFETCH(int, queueBar);
    QFETCH(QString, underruns);

    ShownBoard shown;
    shown.Open();
    for (int burst = 0; burst < bursts; ++burst) {
        shown.Send(8, framesSent, ChannelValues(1, 1));
        shown.Elapse(framesElapsed);
    }
    shown.window.Refresh();

    QCOMPARE(shown.window.FramesPlayedLabel()->text(), played);
    QCOMPARE(shown.window.QueueLabel()->text(), queue);
    QCOMPARE(shown.window.QueueBar()->value(), queueBar);
    QCOMPARE(shown.window.UnderrunsLabel()->text(), underruns);
}

void SimulatedBoardWindowTest::valuesPerFrame_data()
{
    QTest::addColumn<QList<int>>("batchCounts");
    QTest::addColumn<QString>("text");

    QTest::newRow("no batch yet") << QList<int>{} << "Values per frame: no batch yet";
    QTest::newRow("eight") << QList<int>{8} << "Values per frame: 8";
    QTest::newRow("the latest of two") << QList<int>{8, 4} << "Values per frame: 4";
    QTest::newRow("frames without values") << QList<int>{0} << "Values per frame: 0";
}

void SimulatedBoardWindowTest::valuesPerFrame()
{
    QFETCH(QList<int>, batchCounts);
    QFETCH(QString, text);

    ShownBoard shown;
    shown.Open();
    for (int count : batchCounts)
        shown.Send(count, 1, ChannelValues(7, 0));
    shown.window.Refresh();

    QCOMPARE(shown.window.ValuesPerFrameLabel()->text(), text);
}

void SimulatedBoardWindowTest::traces_data()
{
    QTest::addColumn<int>("firstFrames");   // frames holding the first values
    QTest::addColumn<int>("secondFrames");  // then frames holding the second
    QTest::addColumn<double>("startsAt");   // where the oldest point lies, as a share of the width

    // The ring holds the latest 4096 frames played.
    QTest::newRow("ring just full") << 3000 << 1096 << 0.0;
    QTest::newRow("older frames pushed out") << 4000 << 2000 << 0.0;
    QTest::newRow("ring a quarter full") << 512 << 512 << 0.75;
}

// A step on every channel, from the first values to the second, drawn at the
// heights of those values and in the order played; afterwards the outputs
// hold the second values however long the board runs dry.
void SimulatedBoardWindowTest::traces()
{
    QFETCH(int, firstFrames);
    QFETCH(int, secondFrames);
    QFETCH(double, startsAt);

    ShownBoard shown;
    shown.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    // 0 up to 63000 before, 65535 down to 2535 after: both ends of the range.
    const std::vector<uint16_t> before = ChannelValues(0, 9000);
    const std::vector<uint16_t> after = ChannelValues(65535, -9000);
    shown.Open();
    shown.Send(8, firstFrames, before);
    shown.Send(8, secondFrames, after);
    shown.Elapse(firstFrames + secondFrames + 500);
    shown.window.Refresh();

    const ScopeView &scope = *shown.window.Scope();
    const QRectF plot = scope.PlotArea();
    const QImage screen = shown.window.grab().toImage();
    for (int channel = 0; channel < 8; ++channel) {
        const QPolygonF &trace = scope.Traces()[channel];
        QVERIFY2(trace.size() > 2, qPrintable(QString("DAC %1 has no trace").arg(channel)));
        const std::vector<double> values = ValuesDrawn(trace, plot);
        std::size_t step = 0;
        while (step < values.size() && std::abs(values[step] - before[channel]) < 0.5)
            ++step;
        QVERIFY2(step > 0, qPrintable(QString("DAC %1 starts at %2").arg(channel).arg(values.front())));
        for (std::size_t i = step; i < values.size(); ++i)
            QVERIFY2(std::abs(values[i] - after[channel]) < 0.5,
                     qPrintable(QString("DAC %1, point %2 at %3").arg(channel).arg(i).arg(values[i])));
        QVERIFY2(step < values.size(), qPrintable(QString("DAC %1 never steps").arg(channel)));

        const double start = (trace.first().x() - plot.left()) / plot.width();
        QVERIFY2(std::abs(start - startsAt) < 0.01, qPrintable(QString("starts at %1").arg(start)));
        QVERIFY(trace.last().x() > plot.right() - 2);
        // The newest point is on screen, in the channel's colour.
        const QPoint newest(static_cast<int>(std::floor(trace.last().x())), static_cast<int>(std::lround(trace.last().y())));
        QCOMPARE(QColor(screen.pixel(scope.mapTo(&shown.window, newest))), ScopeView::ChannelColour(channel));

        QCOMPARE(shown.window.DacLabel(channel)->text(), QString("DAC %1: %2").arg(channel).arg(after[channel]));
    }

    const std::array<QPolygonF, DacCount> drawn = scope.Traces();
    shown.Elapse(100000);
    shown.window.Refresh();
    QCOMPARE(scope.Traces(), drawn);
    for (int channel = 0; channel < 8; ++channel)
        QCOMPARE(shown.window.DacLabel(channel)->text(), QString("DAC %1: %2").arg(channel).arg(after[channel]));
}

void SimulatedBoardWindowTest::channelsColouredApart()
{
    ShownBoard shown;
    QSet<QRgb> colours;
    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        const QColor colour = ScopeView::ChannelColour(channel);
        colours.insert(colour.rgb());
        QCOMPARE(shown.window.DacLabel(channel)->palette().color(QPalette::WindowText), colour);
    }
    QCOMPARE(colours.size(), 8);
}

void SimulatedBoardWindowTest::refreshesItselfOnlyWhileShown()
{
    ShownBoard shown;
    shown.Open();
    shown.Send(8, 100, ChannelValues(1, 1));
    shown.window.show();
    QVERIFY(shown.window.Refreshing());
    QCOMPARE(shown.window.FramesPlayedLabel()->text(), "Frames played: 0");

    shown.Elapse(60);
    QTRY_COMPARE(shown.window.FramesPlayedLabel()->text(), "Frames played: 60");

    shown.window.hide();
    QVERIFY(!shown.window.Refreshing());
}

void SimulatedBoardWindowTest::saysItTakesNoFocus()
{
    ShownBoard shown;
    QCOMPARE(shown.window.windowType(), Qt::Tool);
    QVERIFY(shown.window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(shown.window.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!shown.window.isModal());
    QVERIFY(!shown.window.testAttribute(Qt::WA_QuitOnClose));
}

// Whether a newly shown window takes the focus is the window manager's
// decision, so this needs a desktop with one.
void SimulatedBoardWindowTest::leavesFocusWhereItWas()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("the offscreen platform activates every window it shows; this runs on an X server with a window manager");

    QWidget program;
    auto *edit = new QLineEdit(&program);
    program.show();
    program.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program));
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);

    ShownBoard shown;
    shown.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    // Time for the window manager to hand the focus over, were it going to.
    QTest::qWait(100);

    QCOMPARE(QApplication::activeWindow(), &program);
    QCOMPARE(QApplication::focusWidget(), edit);
}

QTEST_MAIN(SimulatedBoardWindowTest)
#include "SimulatedBoardWindowTest.moc"
