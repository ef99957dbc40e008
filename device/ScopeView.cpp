#include "ScopeView.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <limits>

namespace {

constexpr double FullScale = std::numeric_limits<uint16_t>::max();

// Room for the axis labels on the left; a little air elsewhere.
constexpr double LeftMargin = 48;
constexpr double OtherMargin = 8;

const QColor Background(16, 20, 24);
const QColor GridLine(60, 66, 72);
const QColor AxisText(150, 156, 162);

double YFor(const QRectF &plot, uint16_t value)
{
    return plot.top() + (FullScale - value) * plot.height() / FullScale;
}

// Gathers one channel's values column by column. A column holds several
// frames when the ring has more frames than the plot has pixels; keeping
// only its lowest and highest value, in the order they came, draws the same
// picture with a fraction of the points, so a repaint stays cheap.
class ColumnReducer {
public:
    ColumnReducer(QPolygonF &points, const QRectF &plot) : points_(points), plot_(plot) {}

    void Add(int column, std::size_t index, uint16_t value)
    {
        if (column != column_) {
            Flush();
            column_ = column;
            low_ = high_ = value;
            lowIndex_ = highIndex_ = index;
            return;
        }
        if (value < low_) {
            low_ = value;
            lowIndex_ = index;
        }
        if (value > high_) {
            high_ = value;
            highIndex_ = index;
        }
    }

    void Flush()
    {
        if (column_ < 0)
            return;
        const double x = plot_.left() + column_ + 0.5;
        const bool lowFirst = lowIndex_ <= highIndex_;
        points_.append(QPointF(x, YFor(plot_, lowFirst ? low_ : high_)));
        if (low_ != high_)
            points_.append(QPointF(x, YFor(plot_, lowFirst ? high_ : low_)));
        column_ = -1;
    }

private:
    QPolygonF &points_;
    QRectF plot_;
    int column_ = -1;
    uint16_t low_ = 0, high_ = 0;
    std::size_t lowIndex_ = 0, highIndex_ = 0;
};

}  // namespace

ScopeView::ScopeView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(320, 160);
}

QColor ScopeView::ChannelColour(std::size_t channel)
{
    static const std::array<QColor, DacCount> colours = {
        QColor(255, 212, 59),  QColor(77, 208, 225),  QColor(240, 98, 146), QColor(129, 199, 132),
        QColor(255, 138, 101), QColor(149, 117, 205), QColor(224, 224, 224), QColor(100, 181, 246),
    };
    return colours.at(channel);
}

void ScopeView::SetFrames(std::vector<TracedFrame> frames)
{
    frames_ = std::move(frames);
    tracesCurrent_ = false;
    update();
}

QRectF ScopeView::PlotArea() const
{
    return QRectF(LeftMargin, OtherMargin, std::max(1.0, width() - LeftMargin - OtherMargin),
                  std::max(1.0, height() - 2 * OtherMargin));
}

const std::array<QPolygonF, DacCount> &ScopeView::Traces() const
{
    if (!tracesCurrent_)
        BuildTraces();
    return traces_;
}

QSize ScopeView::sizeHint() const
{
    return QSize(640, 300);
}

// The ring's slots span the plot's width, the newest frame at the right
// edge, so the time axis stays put while a ring not yet full fills up.
void ScopeView::BuildTraces() const
{
    const QRectF plot = PlotArea();
    const int columns = std::max(1, static_cast<int>(plot.width()));
    const std::size_t slotCount = std::max(PlayedFrameTrace::Capacity, frames_.size());
    const std::size_t firstSlot = slotCount - frames_.size();

    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        QPolygonF &points = traces_[channel];
        points.clear();
        ColumnReducer reducer(points, plot);
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const int column = static_cast<int>((firstSlot + i) * static_cast<std::size_t>(columns) / slotCount);
            reducer.Add(column, i, frames_[i].dacValues[channel]);
        }
        reducer.Flush();
    }
    tracesCurrent_ = true;
}

void ScopeView::PaintGrid(QPainter &painter, const QRectF &plot) const
{
    painter.setPen(GridLine);
    painter.drawRect(plot);
    for (uint16_t value : {16384, 32768, 49152}) {
        const double y = YFor(plot, value);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(AxisText);
    for (uint16_t value : {0, 16384, 32768, 49152, 65535}) {
        const QRectF label(0, YFor(plot, value) - 8, LeftMargin - 4, 16);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }
}

void ScopeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background);
    const QRectF plot = PlotArea();
    PaintGrid(painter, plot);

    if (frames_.empty()) {
        painter.setPen(AxisText);
        painter.drawText(plot, Qt::AlignCenter, tr("No frames played yet"));
        return;
    }
    // Clipped to the plot so that a trace never strays over the axis labels.
    painter.setClipRect(plot);
    const auto &traces = Traces();
    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        painter.setPen(QPen(ChannelColour(channel), 0));
        painter.drawPolyline(traces[channel]);
    }
}

void ScopeView::resizeEvent(QResizeEvent *event)
{
    tracesCurrent_ = false;
    QWidget::resizeEvent(event);
}
