// The simulated board's scope: the eight DAC outputs over the stretch of
// board time that the board's ring of played frames holds, full 16-bit
// range from bottom to top, newest at the right edge. The traces and their
// pixel columns come from boardwindow-shared/ScopeTrace.h; this draws them.
#pragma once

#include "boardwindow-shared/ScopeTrace.h"
#include "device/PlayedFrameTrace.h"

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <vector>

class ScopeView : public QWidget {
    Q_OBJECT

public:
    explicit ScopeView(QWidget *parent = nullptr);

    // The colour of DAC `channel`'s trace; its legend uses the same.
    static QColor ChannelColour(std::size_t channel);

    // The frames to show, oldest first, as the board's ring holds them.
    void SetFrames(std::vector<TracedFrame> frames);
    // What is written across the scope while it has no frames to draw.
    void SetNote(const QString &note);
    QString Note() const { return frames_.empty() ? note_ : QString(); }

    // Where the traces are drawn: value 65535 on its top edge, 0 on its bottom.
    QRectF PlotArea() const;

    // The points drawn for each channel, in the widget's coordinates, left to
    // right. Worked out again only when the frames or the size change.
    const std::array<QPolygonF, DacCount> &Traces() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildTraces() const;
    QImage PaintBackground() const;

    std::vector<TracedFrame> frames_;
    QString note_;
    mutable std::array<Trace, DacCount> points_;      // as the shared scope works them out
    mutable std::array<QPolygonF, DacCount> traces_;  // the same points, for whoever looks
    mutable bool tracesCurrent_ = false;
    QImage background_;  // grid and labels, for the current size
    QImage screen_;      // the background with the traces on it
};
