#include "BoardRefresh.h"

#include "device/SimulatedBoard.h"

void BoardRefresh::Run()
{
    const int64_t start = CostNanoseconds();
    budget_.RefreshStarted(ProcessorNanoseconds(), ClockNanoseconds());
    board_.Advance();
    const SimulatedBoardState state = board_.State();
    show_(state, state.framesPlayed != framesShown_);
    framesShown_ = state.framesPlayed;
    budget_.RefreshTook(CostNanoseconds() - start);
}

// The window's share is counted in the processor time the program gets,
// since that is what a playback loses to it.
void BoardRefresh::IfDue()
{
    if (budget_.Due(ClockNanoseconds(), ProcessorNanoseconds))
        Run();
}
