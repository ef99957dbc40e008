#include "SimulatedBoardWindow.h"

#include "ScopeView.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// "10", "63.83", "12000": kHz with no more digits than the clock has.
QString Kilohertz(double hz)
{
    QString text = QString::number(hz / 1000.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString ClockText(const SimulatedBoardState &state)
{
    if (state.clockHz <= 0)
        return QStringLiteral("Clock: not set yet");
    return QStringLiteral("Clock: %1 kHz").arg(Kilohertz(state.clockHz));
}

// The stretch of time the scope's full width covers: what the board's ring
// of played frames holds at its clock.
QString SpanText(double clockHz)
{
    if (clockHz <= 0)
        return QStringLiteral("Scope: waiting for a clock");
    const double milliseconds = PlayedFrameTrace::SpanSeconds(clockHz) * 1000.0;
    return QStringLiteral("Scope: the latest %1 ms of output").arg(milliseconds, 0, 'f', 0);
}

QString ValuesPerFrameText(const SimulatedBoardState &state)
{
    // Frames played or queued mean at least one batch was taken; until then
    // there is no latest batch (and 0 would read as a batch of empty frames).
    if (state.framesPlayed == 0 && state.queuedFrames == 0)
        return QStringLiteral("Values per frame: no batch yet");
    return QStringLiteral("Values per frame: %1").arg(state.latestValuesPerFrame);
}

QString QueueText(const SimulatedBoardState &state)
{
    return QStringLiteral("Queue: %1 of %2 values (%3 frames)")
        .arg(state.queuedValues)
        .arg(state.queueCapacity)
        .arg(state.queuedFrames);
}

QString DacText(std::size_t channel, uint16_t value)
{
    return QStringLiteral("DAC %1: %2").arg(channel).arg(value);
}

// An instrument's display: light text on dark, the traces' colours readable.
QPalette DisplayPalette(QPalette palette)
{
    const QColor background(28, 32, 38);
    const QColor text(214, 218, 222);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background.darker(130));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, QColor(77, 160, 225));
    return palette;
}

}  // namespace

QString WhySimulatedBoard(const KestrixChoice &choice)
{
    return QString::fromUtf8(WhySimulatedBoardText(choice).c_str());
}

SimulatedBoardWindow::SimulatedBoardWindow(SimulatedBoard &board, const QString &whyInUse, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus), board_(board), refreshTimer_(this)
{
    // Shown beside the program's windows, it must never take the focus from
    // them, block them or keep the program running once they are gone.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowModality(Qt::NonModal);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Simulated Tarvex board: %1").arg(whyInUse));
    setPalette(DisplayPalette(palette()));
    setAutoFillBackground(true);

    CreateControls(whyInUse);
    ShowState(board_.State());
    adjustSize();
    PlaceAtScreenEdge();

    refreshTimer_.setInterval(RefreshIntervalMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &SimulatedBoardWindow::RefreshIfDue);
}

void SimulatedBoardWindow::CreateControls(const QString &whyInUse)
{
    auto *layout = new QVBoxLayout(this);

    auto *banner = new QLabel(QStringLiteral("The program's built-in simulated board: nothing reaches real hardware."), this);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    layout->addWidget(banner);

    auto *why = new QLabel(QStringLiteral("In use because %1.").arg(whyInUse), this);
    why->setWordWrap(true);
    layout->addWidget(why);

    scope_ = new ScopeView(this);
    layout->addWidget(scope_, 1);

    auto *legend = new QGridLayout;
    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        QLabel *label = LiveLabel({QStringLiteral("DAC 7: 65535")});
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, ScopeView::ChannelColour(channel));
        label->setPalette(colours);
        const int index = static_cast<int>(channel);
        legend->addWidget(label, index / 4, index % 4);
        dacs_[channel] = label;
    }
    layout->addLayout(legend);

    span_ = LiveLabel({QStringLiteral("Scope: the latest 4096 ms of output"), QStringLiteral("Scope: waiting for a clock")});
    layout->addWidget(span_);

    auto *status = new QGridLayout;
    clock_ = LiveLabel({QStringLiteral("Clock: 12000.000 kHz"), QStringLiteral("Clock: not set yet")});
    output_ = LiveLabel({QStringLiteral("Output: not opened yet")});
    valuesPerFrame_ = LiveLabel({QStringLiteral("Values per frame: no batch yet"),
                                 QStringLiteral("Values per frame: 2147483647")});
    framesPlayed_ = LiveLabel({QStringLiteral("Frames played: 999999999999")});
    underruns_ = LiveLabel({QStringLiteral("Underruns: 9999999999")});
    queue_ = LiveLabel({QStringLiteral("Queue: 65536 of 65536 values (9999999999 frames)")});
    status->addWidget(clock_, 0, 0);
    status->addWidget(output_, 0, 1);
    status->addWidget(valuesPerFrame_, 0, 2);
    status->addWidget(framesPlayed_, 1, 0);
    status->addWidget(underruns_, 1, 1);
    status->addWidget(queue_, 2, 0, 1, 2);
    queueBar_ = new QProgressBar(this);
    queueBar_->setRange(0, static_cast<int>(SimulatedBoard::QueueCapacity));
    queueBar_->setTextVisible(false);
    queueBar_->setFocusPolicy(Qt::NoFocus);
    status->addWidget(queueBar_, 2, 2);
    layout->addLayout(status);
}

// A label whose text changes at every refresh. Sized once for the widest
// of `widest`, it never makes the window lay itself out again.
QLabel *SimulatedBoardWindow::LiveLabel(const QStringList &widest)
{
    auto *label = new QLabel(this);
    QSize size;
    for (const QString &text : widest) {
        label->setText(text);
        size = size.expandedTo(label->sizeHint());
    }
    label->setFixedSize(size);
    label->clear();
    return label;
}

// Top right of the screen, clear of the program's windows, which open
// towards its top left.
void SimulatedBoardWindow::PlaceAtScreenEdge()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    constexpr int Gap = 16;  // room for the window manager's frame
    move(std::max(available.left(), available.right() - width() - Gap), available.top() + 78);
}

// The window's share is counted in the processor time the program gets,
// since that is what a playback loses to it. A program that idles gets
// little, so after four times the wait by the clock the window refreshes
// anyway, and a queue left to drain is still seen draining.
void SimulatedBoardWindow::RefreshIfDue()
{
    if (sinceRefresh_.isValid()) {
        const std::clock_t wait = (refreshCost_ + repaintCost_) * (CostShare - 1);
        const bool waitedProcessorTime = std::clock() - refreshedAt_ >= wait;
        const bool waitedLonger = sinceRefresh_.elapsed() * CLOCKS_PER_SEC >= 4 * 1000 * static_cast<qint64>(wait);
        if (!waitedProcessorTime && !waitedLonger)
            return;
    }
    Refresh();
}

void SimulatedBoardWindow::Refresh()
{
    const std::clock_t start = std::clock();
    refreshedAt_ = start;
    sinceRefresh_.start();
    board_.Advance();
    const SimulatedBoardState state = board_.State();
    ShowState(state);
    if (state.framesPlayed != framesShown_) {
        scope_->SetFrames(board_.RecentFrames());
        framesShown_ = state.framesPlayed;
    }
    refreshCost_ = std::clock() - start;
}

void SimulatedBoardWindow::ShowState(const SimulatedBoardState &state)
{
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        dacs_[channel]->setText(DacText(channel, state.dacValues[channel]));
    span_->setText(SpanText(state.clockHz));
    clock_->setText(ClockText(state));
    output_->setText(state.outputOpen ? QStringLiteral("Output: open") : QStringLiteral("Output: not opened yet"));
    valuesPerFrame_->setText(ValuesPerFrameText(state));
    queue_->setText(QueueText(state));
    queueBar_->setValue(static_cast<int>(state.queuedValues));
    framesPlayed_->setText(QStringLiteral("Frames played: %1").arg(state.framesPlayed));
    underruns_->setText(QStringLiteral("Underruns: %1").arg(state.underruns));
}

// The window's widgets are all repainted, and the result handed to the
// screen, while the window handles its update request.
bool SimulatedBoardWindow::event(QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QWidget::event(event);
    const std::clock_t start = std::clock();
    const bool handled = QWidget::event(event);
    repaintCost_ = std::clock() - start;
    return handled;
}

void SimulatedBoardWindow::showEvent(QShowEvent *event)
{
    Refresh();
    refreshTimer_.start();
    QWidget::showEvent(event);
}

// Hidden or minimised, the window costs nothing at all.
void SimulatedBoardWindow::hideEvent(QHideEvent *event)
{
    refreshTimer_.stop();
    QWidget::hideEvent(event);
}
