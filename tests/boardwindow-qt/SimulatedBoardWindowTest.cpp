// The simulated board's window: what it shows for known device calls on a
// board whose clock the test moves by hand, and that it never takes the
// focus from the program's windows.
#include "boardwindow-qt/ScopeView.h"
#include "boardwindow-qt/SimulatedBoardWindow.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "tests/support/BoardWindowCases.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// The board on the test's clock, with the window that shows it.
struct ShownBoard : BoardOnTestClock {
    // Built from the base's board with a default KestrixChoice; bases are constructed before
    // members, so the board already exists when the window takes it.
    SimulatedBoardWindow window{board, KestrixChoice{}};
};

// A table's rows, each named as in the table, by their index in it.
template <typename Case>
void AddRows(const std::vector<Case> &cases)
{
    // Each row carries only its index into the case table, and the test looks the case up again;
    // an int column needs no meta-type registration, so the case structs need none.
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name.c_str()) << static_cast<int>(i);
}

// Reads a trace back as the 16-bit values its heights stand for.
std::vector<double> ValuesDrawn(const QPolygonF &points, const QRectF &plot)
{
    std::vector<double> values;
    // Turns each point's height above the plot's bottom back into a 16-bit value: on a plot 200
    // pixels high, a point 50 pixels above the bottom reads as 50 / 200 * 65535 = 16383.75.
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
    void scopeNote_data();
    void scopeNote();
    void traces_data();
    void traces();
    void channelsColouredApart();
    void refreshesItselfOnlyWhileShown();
    void saysItTakesNoFocus();
    void leavesFocusWhereItWas();
};

void SimulatedBoardWindowTest::titleSaysWhy_data()
{
    AddRows(WhyCases());
}

void SimulatedBoardWindowTest::titleSaysWhy()
{
    QFETCH(int, index);
    const WhyCase &c = WhyCases()[static_cast<std::size_t>(index)];

    // A clock stuck at 0, so the board never plays; only the choice decides the title and labels.
    SimulatedBoard board([] { return int64_t{0}; });
    const SimulatedBoardWindow window(board, c.choice);
    QCOMPARE(window.windowTitle(), QString::fromStdString(c.title));
    QStringList texts;
    // Every label is searched, so the in-use text may sit in any of them; on failure the message
    // lists all their texts, joined by '|'.
    for (const QLabel *label : window.findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY2(texts.contains(QString::fromStdString(c.inUse)), qPrintable(texts.join('|')));
}

void SimulatedBoardWindowTest::clock_data()
{
    AddRows(ClockCases());
}

void SimulatedBoardWindowTest::clock()
{
    QFETCH(int, index);
    const ClockCase &c = ClockCases()[static_cast<std::size_t>(index)];

    ShownBoard shown;
    Arrange(shown, c);
    // The window is never shown here, and it refreshes itself only while shown, so Refresh is
    // called directly to bring the labels up to the arranged board.
    shown.window.Refresh();

    QCOMPARE(shown.window.ClockLabel()->text(), c.clock);
    QCOMPARE(shown.window.OutputLabel()->text(), c.output);
}

void SimulatedBoardWindowTest::counters_data()
{
    AddRows(CounterCases());
}

void SimulatedBoardWindowTest::counters()
{
    QFETCH(int, index);
    const CounterCase &c = CounterCases()[static_cast<std::size_t>(index)];

    ShownBoard shown;
    Arrange(shown, c);
    shown.window.Refresh();

    QCOMPARE(shown.window.FramesPlayedLabel()->text(), c.played);
    QCOMPARE(shown.window.QueueLabel()->text(), c.queue);
    // The bar's value is the number of queued values itself, not a percentage.
    QCOMPARE(shown.window.QueueBar()->value(), static_cast<int>(c.queuedValues));
    QCOMPARE(shown.window.UnderrunsLabel()->text(), c.underruns);
}

void SimulatedBoardWindowTest::valuesPerFrame_data()
{
    AddRows(ValuesPerFrameCases());
}

void SimulatedBoardWindowTest::valuesPerFrame()
{
    QFETCH(int, index);
    const ValuesPerFrameCase &c = ValuesPerFrameCases()[static_cast<std::size_t>(index)];

    ShownBoard shown;
    Arrange(shown, c);
    shown.window.Refresh();

    QCOMPARE(shown.window.ValuesPerFrameLabel()->text(), c.text);
}

void SimulatedBoardWindowTest::scopeNote_data()
{
    AddRows(ScopeNoteCases());
}

void SimulatedBoardWindowTest::scopeNote()
{
    QFETCH(int, index);
    const ScopeNoteCase &c = ScopeNoteCases()[static_cast<std::size_t>(index)];

    ShownBoard shown;
    Arrange(shown, c);
    shown.window.Refresh();

    QCOMPARE(shown.window.Scope()->Note(), QString::fromStdString(c.note));
}

void SimulatedBoardWindowTest::traces_data()
{
    AddRows(TraceCases());
}

// A step on every channel, from the first values to the second, drawn at the
// heights of those values and in the order played; afterwards the outputs
// hold the second values however long the board runs dry.
void SimulatedBoardWindowTest::traces()
{
    QFETCH(int, index);
    const TraceCase &c = TraceCases()[static_cast<std::size_t>(index)];

    ShownBoard shown;
    // Shown and exposed before anything is arranged, so that PlotArea and the grab below come from
    // a laid-out window on screen.
    shown.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    const std::vector<uint16_t> before = StepBefore();
    const std::vector<uint16_t> after = StepAfter();
    Arrange(shown, c);
    shown.window.Refresh();

    const ScopeView &scope = *shown.window.Scope();
    const QRectF plot = scope.PlotArea();
    const QImage screen = shown.window.grab().toImage();
    for (int channel = 0; channel < 8; ++channel) {
        const QPolygonF &trace = scope.Traces()[channel];
        QVERIFY2(trace.size() > 2, qPrintable(QString("DAC %1 has no trace").arg(channel)));
        const std::vector<double> values = ValuesDrawn(trace, plot);
        // step counts the leading points within half a unit of the first value; with a first value
        // of 100 and a second of 2000, points 100, 100, 2000, 2000 give step = 2.
        std::size_t step = 0;
        while (step < values.size() && std::abs(values[step] - before[channel]) < 0.5)
            ++step;
        // step > 0 means the trace starts at the first value; step < size, checked after, means it
        // reaches the second; every point after the step must stay at the second.
        QVERIFY2(step > 0, qPrintable(QString("DAC %1 starts at %2").arg(channel).arg(values.front())));
        for (std::size_t i = step; i < values.size(); ++i)
            QVERIFY2(std::abs(values[i] - after[channel]) < 0.5,
                     qPrintable(QString("DAC %1, point %2 at %3").arg(channel).arg(i).arg(values[i])));
        QVERIFY2(step < values.size(), qPrintable(QString("DAC %1 never steps").arg(channel)));

        // Where the trace begins, as a fraction of the plot's width; it must match the case within
        // one percent.
        const double start = (trace.first().x() - plot.left()) / plot.width();
        QVERIFY2(std::abs(start - c.startsAt) < 0.01, qPrintable(QString("starts at %1").arg(start)));
        // The newest point lies within 2 pixels of the plot's right edge.
        QVERIFY(trace.last().x() > plot.right() - 2);
        // The newest point is on screen, in the channel's colour.
        const QPoint newest(static_cast<int>(std::floor(trace.last().x())), static_cast<int>(std::lround(trace.last().y())));
        // The grab is of the whole window, so the point is mapped from the scope's coordinates
        // into the window's first.
        QCOMPARE(QColor(screen.pixel(scope.mapTo(&shown.window, newest))), ScopeView::ChannelColour(channel));

        QCOMPARE(shown.window.DacLabel(channel)->text(), QString("DAC %1: %2").arg(channel).arg(after[channel]));
    }

    // A long run with nothing queued must add no points and leave every label at the second
    // values.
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
    // The set drops repeated colours, so a size of 8 shows no two channels share one; each DAC
    // label's text must also be in its channel's colour.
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
    // Nothing has played yet: the board's clock has not moved since the frames were sent.
    QCOMPARE(shown.window.FramesPlayedLabel()->text(), "Frames played: 0");

    shown.Elapse(60);
    // QTRY_COMPARE lets the event loop run until its timeout, so only the window's own timer, not
    // a call from the test, can bring the label to 60.
    QTRY_COMPARE(shown.window.FramesPlayedLabel()->text(), "Frames played: 60");

    shown.window.hide();
    // Once hidden, the window stops refreshing itself.
    QVERIFY(!shown.window.Refreshing());
}

void SimulatedBoardWindowTest::saysItTakesNoFocus()
{
    ShownBoard shown;
    // A tool window that refuses focus, shows without activating, blocks nothing, and does not end
    // the application when closed.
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
    // Skipped where showing a window always activates it, as there the check could never pass.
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

    // Both the active window and the focused widget are still the program's.
    QCOMPARE(QApplication::activeWindow(), &program);
    QCOMPARE(QApplication::focusWidget(), edit);
}

// QTEST_MAIN makes the QApplication and runs each private slot; the moc include is needed because
// the Q_OBJECT class is defined in this file.
QTEST_MAIN(SimulatedBoardWindowTest)
#include "SimulatedBoardWindowTest.moc"
