/*
 * Draws the scope from two cached images. The background holds the grid, axis labels and note, and
 * is rebuilt whenever its size no longer matches the widget's. For each repaint, the screen image
 * copies the background and then has each channel's points drawn straight onto its pixels.
 * SetFrames, SetNote and resizeEvent mark these caches stale by clearing the background or
 * tracesCurrent_, and paintEvent and Traces rebuild them only when needed.
 */
#include "ScopeView.h"

#include "boardwindow-shared/BoardTexts.h"

#include <QPainter>
#include <QResizeEvent>

#include <cstring>

namespace {

QRectF Rect(const PlotArea &plot)
{
    return QRectF(plot.left, plot.top, plot.width, plot.height);
}

PlotArea Area(const QRectF &rect)
{
    return PlotArea{rect.left(), rect.top(), rect.width(), rect.height()};
}

// A Qt RGB32 image's pixels, taken once per repaint.
PixelCanvas CanvasOf(QImage &image)
{
    // The row stride is counted in pixels, not bytes: bytesPerLine divided by the four bytes of a
    // QRgb, so any padding at a row's end is stepped over.
    return PixelCanvas{reinterpret_cast<uint32_t *>(image.bits()),
                       image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb)), image.width(), image.height()};
}

}  // namespace

ScopeView::ScopeView(QWidget *parent) : QWidget(parent)
{
    // Every pixel comes from screen_, so Qt need not erase beneath the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(320, 160);
}

QColor ScopeView::ChannelColour(std::size_t channel)
{
    return QColor::fromRgb(::ChannelColour(channel));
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

void ScopeView::SetNote(const QString &note)
{
    if (note == note_)
        return;
    note_ = note;
    // The note shows only while there are no frames, so only then must the background that carries
    // its text be redrawn.
    if (frames_.empty()) {
        background_ = QImage();
        update();
    }
}

QRectF ScopeView::PlotArea() const
{
    return Rect(PlotAreaFor(width(), height()));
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

void ScopeView::BuildTraces() const
{
    points_ = ::BuildTraces(frames_, PlotAreaFor(width(), height()));
    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        QPolygonF &trace = traces_[channel];
        trace.clear();
        trace.reserve(static_cast<qsizetype>(points_[channel].size()));
        for (const TracePoint &point : points_[channel])
            trace.append(QPointF(point.x, point.y));
    }
    tracesCurrent_ = true;
}

// The background, grid and axis labels change only with the size; drawn
// once, a repaint starts from a copy of them.
QImage ScopeView::PaintBackground() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(QColor::fromRgb(DisplayColours::Scope));
    QPainter painter(&image);
    const QRectF plot = PlotArea();
    const ::PlotArea area = Area(plot);
    painter.setPen(QColor::fromRgb(DisplayColours::GridLine));
    painter.drawRect(plot);
    for (uint16_t value : GridValues) {
        const double y = YFor(area, value);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(QColor::fromRgb(DisplayColours::AxisText));
    for (uint16_t value : AxisValues) {
        const QRectF label(0, YFor(area, value) - 8, ScopeLeftMargin - 4, 16);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }
    painter.drawText(plot, Qt::AlignCenter, Note());
    return image;
}

void ScopeView::paintEvent(QPaintEvent *)
{
    // A cleared background is null, and its size differs from the widget's, so this also catches
    // every invalidation. screen_ is reallocated with it so that the memcpy below copies equal
    // byte counts.
    if (background_.size() != size()) {
        background_ = PaintBackground();
        screen_ = QImage(size(), QImage::Format_RGB32);
    }
    std::memcpy(screen_.bits(), background_.constBits(), static_cast<std::size_t>(background_.sizeInBytes()));
    PixelCanvas canvas = CanvasOf(screen_);
    if (!tracesCurrent_)
        BuildTraces();
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        DrawTrace(canvas, points_[channel], ChannelColour(channel).rgb());
    QPainter(this).drawImage(0, 0, screen_);
}

void ScopeView::resizeEvent(QResizeEvent *event)
{
    tracesCurrent_ = false;
    background_ = QImage();
    QWidget::resizeEvent(event);
}
