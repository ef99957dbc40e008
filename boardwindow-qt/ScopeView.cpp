#include "ScopeView.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Raw access to an image's pixels, taken once per repaint.
class Canvas {
public:
    explicit Canvas(QImage &image)
        : pixels_(reinterpret_cast<QRgb *>(image.bits())),
          stride_(image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))),
          width_(image.width()),
          height_(image.height())
    {
    }

    // One pixel column from row `from` to row `to`, either way round.
    void Span(int x, int from, int to, QRgb colour)
    {
        if (x < 0 || x >= width_)
            return;
        const int top = std::max(0, std::min(from, to));
        const int bottom = std::min(height_ - 1, std::max(from, to));
        QRgb *pixel = pixels_ + top * stride_ + x;
        for (int row = top; row <= bottom; ++row, pixel += stride_)
            *pixel = colour;
    }

private:
    QRgb *pixels_;
    qsizetype stride_;
    int width_, height_;
};

// Draws a trace as runs of pixel columns. A busy signal fills whole columns,
// which a general line drawer makes slow; a column run costs one store a pixel.
void DrawTrace(Canvas &canvas, const QPolygonF &points, QRgb colour)
{
    if (points.isEmpty())
        return;
    auto rowOf = [](double y) { return static_cast<int>(std::lround(y)); };
    int x0 = static_cast<int>(std::floor(points.first().x()));
    int y0 = rowOf(points.first().y());
    canvas.Span(x0, y0, y0, colour);
    for (qsizetype i = 1; i < points.size(); ++i) {
        const int x1 = static_cast<int>(std::floor(points[i].x()));
        const int y1 = rowOf(points[i].y());
        if (x1 <= x0) {
            canvas.Span(x1, y0, y1, colour);
        } else {
            // Each column the segment crosses gets the rows it passes through.
            for (int x = x0 + 1; x <= x1; ++x) {
                const int from = y0 + (y1 - y0) * (x - 1 - x0) / (x1 - x0);
                const int to = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
                canvas.Span(x, from, to, colour);
            }
        }
        x0 = x1;
        y0 = y1;
    }
}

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
    // The background says so while there is nothing to show.
    if (frames.empty() != frames_.empty())
        background_ = QImage();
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

// The background, grid and axis labels change only with the size; drawn
// once, a repaint starts from a copy of them.
QImage ScopeView::PaintBackground() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Background);
    QPainter painter(&image);
    const QRectF plot = PlotArea();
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
    if (frames_.empty())
        painter.drawText(plot, Qt::AlignCenter, tr("No frames played yet"));
    return image;
}

void ScopeView::paintEvent(QPaintEvent *)
{
    if (background_.size() != size()) {
        background_ = PaintBackground();
        screen_ = QImage(size(), QImage::Format_RGB32);
    }
    std::memcpy(screen_.bits(), background_.constBits(), static_cast<std::size_t>(background_.sizeInBytes()));
    Canvas canvas(screen_);
    const auto &traces = Traces();
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        DrawTrace(canvas, traces[channel], ChannelColour(channel).rgb());
    QPainter(this).drawImage(0, 0, screen_);
}

void ScopeView::resizeEvent(QResizeEvent *event)
{
    tracesCurrent_ = false;
    background_ = QImage();
    QWidget::resizeEvent(event);
}
