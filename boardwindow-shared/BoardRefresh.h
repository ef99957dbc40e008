// One refresh of a simulated board's window, the same in every toolkit: the
// board brought up to now, its state handed to the window to show, and what
// that cost kept, so that the timer's ticks stay within the RefreshBudget.
// Each window passes in its own toolkit's showing.
#pragma once

#include "RefreshBudget.h"

#include <cstdint>
#include <functional>
#include <utility>

class SimulatedBoard;
struct SimulatedBoardState;

class BoardRefresh {
public:
    // Shows `state`; `framesChanged` says whether frames have played since
    // the last showing that returned. The ring only changes when frames
    // play, so a window fetches it only then.
    using Show = std::function<void(const SimulatedBoardState &state, bool framesChanged)>;

    // `board` must outlive this.
    BoardRefresh(SimulatedBoard &board, Show show) : board_(board), show_(std::move(show)) {}

    // Brings the board up to now and shows it. What the showing takes counts
    // in the refresh's cost.
    void Run();
    // A tick of the window's timer: runs a refresh if the budget lets it.
    void IfDue();
    // What the window's latest repaint cost (by CostNanoseconds).
    void RepaintTook(int64_t costNs) { budget_.RepaintTook(costNs); }

private:
    SimulatedBoard &board_;
    Show show_;
    uint64_t framesShown_ = UINT64_MAX;
    // About 30 times a second, less often where a refresh and its repaint
    // would cost playback more than a hundredth of the processor.
    RefreshBudget budget_;
};
