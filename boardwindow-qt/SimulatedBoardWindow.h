// The simulated board's own display, the way a bench instrument has one:
// a scope of the eight DAC outputs and the board's clock, queue and
// counters, polled about 30 times a second. It sits beside the program's
// windows and never takes the focus from them; the program's windows and
// calls know nothing of it.
#pragma once

#include "boardwindow-shared/BoardRefresh.h"
#include "device/PlayedFrameTrace.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QProgressBar;
class ScopeView;
class SimulatedBoard;
struct KestrixChoice;
struct SimulatedBoardState;

class SimulatedBoardWindow : public QWidget {
    Q_OBJECT

public:
    // `board` must outlive the window. Why it answers (`choice`) goes into
    // the title in a few words, and in full into the sentence under the banner.
    SimulatedBoardWindow(SimulatedBoard &board, const KestrixChoice &choice, QWidget *parent = nullptr);

    // Brings the board up to now and shows it as it is. The timer calls it
    // while the window is shown, so a queue drains visibly once the program
    // stops sending.
    void Refresh();
    bool Refreshing() const { return refreshTimer_.isActive(); }

    // What the window shows.
    const QLabel *ClockLabel() const { return clock_; }
    const QLabel *OutputLabel() const { return output_; }
    const QLabel *ValuesPerFrameLabel() const { return valuesPerFrame_; }
    const QLabel *QueueLabel() const { return queue_; }
    const QProgressBar *QueueBar() const { return queueBar_; }
    const QLabel *FramesPlayedLabel() const { return framesPlayed_; }
    const QLabel *UnderrunsLabel() const { return underruns_; }
    const QLabel *DacLabel(std::size_t channel) const { return dacs_.at(channel); }
    const ScopeView *Scope() const { return scope_; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void CreateControls(const KestrixChoice &choice);
    QLabel *LiveLabel(const QStringList &widest);
    void PlaceAtScreenEdge();
    void ShowState(const SimulatedBoardState &state);
    void ShowRefreshed(const SimulatedBoardState &state, bool framesChanged);
    void RefreshIfDue();

    SimulatedBoard &board_;
    BoardRefresh refresh_;
    QTimer refreshTimer_;  // a child, so that whatever looks at the window finds it

    ScopeView *scope_ = nullptr;
    std::array<QLabel *, DacCount> dacs_{};
    QLabel *span_ = nullptr;
    QLabel *clock_ = nullptr;
    QLabel *output_ = nullptr;
    QLabel *valuesPerFrame_ = nullptr;
    QLabel *queue_ = nullptr;
    QProgressBar *queueBar_ = nullptr;
    QLabel *framesPlayed_ = nullptr;
    QLabel *underruns_ = nullptr;
};
