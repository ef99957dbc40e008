/*
 * Builds the board's tool window and keeps it current. The constructor lays out the controls,
 * shows the board's present state and places the window. While the window is shown, a timer then
 * asks the shared BoardRefresh whether a refresh is due. A refresh hands back the board's state,
 * which ShowState turns into texts through DescribeBoard. Each repaint's cost is measured and fed
 * back into that budget.
 */
#include "SimulatedBoardWindow.h"

#include "ScopeView.h"
#include "boardwindow-shared/BoardTexts.h"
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

QString Text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QStringList Texts(const std::vector<std::string> &utf8)
{
    QStringList texts;
    for (const std::string &text : utf8)
        texts.append(Text(text));
    return texts;
}

QColor Colour(Rgb rgb)
{
    return QColor::fromRgb(rgb);
}

// An instrument's display: light text on dark, the traces' colours readable.
QPalette DisplayPalette(QPalette palette)
{
    const QColor background = Colour(DisplayColours::Window);
    const QColor text = Colour(DisplayColours::Text);
    palette.setColor(QPalette::Window, background);
    // Base is a shade darker than the window, so that fields painted with it stand apart from the
    // background.
    palette.setColor(QPalette::Base, background.darker(130));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, Colour(DisplayColours::Highlight));
    return palette;
}

}  // namespace

SimulatedBoardWindow::SimulatedBoardWindow(SimulatedBoard &board, const KestrixChoice &choice, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      board_(board),
      refresh_(board,
               [this](const SimulatedBoardState &state, bool framesChanged) { ShowRefreshed(state, framesChanged); }),
      refreshTimer_(this)
{
    // Shown beside the program's windows, it must never take the focus from
    // them, block them or keep the program running once they are gone.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowModality(Qt::NonModal);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(Text(BoardWindowTitle(choice)));
    setPalette(DisplayPalette(palette()));
    setAutoFillBackground(true);

    CreateControls(choice);
    ShowState(board_.State());
    adjustSize();
    // The size must be settled first, because the position is worked out from width().
    PlaceAtScreenEdge();

    refreshTimer_.setInterval(RefreshBudget::IntervalMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &SimulatedBoardWindow::RefreshIfDue);
}

void SimulatedBoardWindow::CreateControls(const KestrixChoice &choice)
{
    const WidestBoardTexts &widest = WidestTexts();
    auto *layout = new QVBoxLayout(this);

    auto *banner = new QLabel(QString::fromUtf8(BoardBannerText), this);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    layout->addWidget(banner);

    auto *why = new QLabel(Text(InUseText(choice)), this);
    why->setWordWrap(true);
    layout->addWidget(why);

    scope_ = new ScopeView(this);
    layout->addWidget(scope_, 1);

    auto *legend = new QGridLayout;
    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        QLabel *label = LiveLabel(Texts(widest.dac));
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, ScopeView::ChannelColour(channel));
        label->setPalette(colours);
        const int index = static_cast<int>(channel);
        // The DAC labels, coloured like their traces, form the scope's legend in rows of four:
        // channel 5 goes to row 1, column 1.
        legend->addWidget(label, index / 4, index % 4);
        dacs_[channel] = label;
    }
    layout->addLayout(legend);

    span_ = LiveLabel(Texts(widest.span));
    layout->addWidget(span_);

    auto *status = new QGridLayout;
    clock_ = LiveLabel(Texts(widest.clock));
    output_ = LiveLabel(Texts(widest.output));
    valuesPerFrame_ = LiveLabel(Texts(widest.valuesPerFrame));
    framesPlayed_ = LiveLabel(Texts(widest.framesPlayed));
    underruns_ = LiveLabel(Texts(widest.underruns));
    queue_ = LiveLabel(Texts(widest.queue));
    status->addWidget(clock_, 0, 0);
    status->addWidget(output_, 0, 1);
    status->addWidget(valuesPerFrame_, 0, 2);
    status->addWidget(framesPlayed_, 1, 0);
    status->addWidget(underruns_, 1, 1);
    // The queue text spans two columns, and its bar takes the third, below the counters.
    status->addWidget(queue_, 2, 0, 1, 2);
    queueBar_ = new QProgressBar(this);
    // The range is in values, as state.queuedValues is in ShowState, so the fill matches the queue
    // text's "of capacity".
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
    // The probing text is removed; the first ShowState supplies the real one.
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
    // The left edge is the screen's right edge minus the width and Gap, but no further left than
    // the screen's left edge. For example, an available area of 0 to 1919 with a width of 400
    // gives x = 1503. The top sits 78 pixels below the available area's top.
    move(std::max(available.left(), available.right() - width() - Gap), available.top() + 78);
}

void SimulatedBoardWindow::RefreshIfDue()
{
    // The budget may skip this tick's refresh altogether.
    refresh_.IfDue();
}

void SimulatedBoardWindow::Refresh()
{
    refresh_.Run();
}

void SimulatedBoardWindow::ShowRefreshed(const SimulatedBoardState &state, bool framesChanged)
{
    ShowState(state);
    // SetFrames makes the scope rebuild its traces, so calling it only here spares a tick with no
    // new frames that work.
    if (framesChanged)
        scope_->SetFrames(board_.RecentFrames());
}

void SimulatedBoardWindow::ShowState(const SimulatedBoardState &state)
{
    const BoardTexts texts = DescribeBoard(state);
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        dacs_[channel]->setText(Text(texts.dacs[channel]));
    span_->setText(Text(texts.span));
    clock_->setText(Text(texts.clock));
    output_->setText(Text(texts.output));
    valuesPerFrame_->setText(Text(texts.valuesPerFrame));
    queue_->setText(Text(texts.queue));
    queueBar_->setValue(static_cast<int>(state.queuedValues));
    framesPlayed_->setText(Text(texts.framesPlayed));
    underruns_->setText(Text(texts.underruns));
    scope_->SetNote(Text(texts.scopeNote));
}

// The window's widgets are all repainted, and the result handed to the
// screen, while the window handles its update request.
bool SimulatedBoardWindow::event(QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QWidget::event(event);
    // Only update requests are timed, and other events pass straight through. The span covers Qt's
    // own painting, so costly repaints make refreshes less frequent.
    const int64_t start = CostNanoseconds();
    const bool handled = QWidget::event(event);
    refresh_.RepaintTook(CostNanoseconds() - start);
    return handled;
}

void SimulatedBoardWindow::showEvent(QShowEvent *event)
{
    // Refreshing before the timer starts keeps the window from reappearing with the state it had
    // when it was hidden.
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
