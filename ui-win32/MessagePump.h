// The program's one message queue: the event loop, the pump the playback
// engine calls after every line, and the request that ends the program.
#pragma once

#include <chrono>

#include <windows.h>

// Hands one message to its window, letting the dialog manager take the
// keys that move the focus (Tab, Shift+Tab, arrows) in the program's windows.
void DispatchOne(MSG &message);

// Dispatches every message already waiting and returns when none is left.
void DispatchWaitingMessages();

// How long the engine's pump lets pass between two looks at the queue.
// Under Wine every look is a round trip to its server, about 30 us
// whichever call makes it, while a line at the board's fastest clock
// (125 kHz) has 8 us: looking after every line, the program could play no
// more than about 30,000 lines a second. Spread over enough lines that a
// look takes no more than 1/32 of their budget, it costs little: one look
// every 120 lines, 0.96 ms at that clock. A person cannot tell an answer a
// millisecond later, and the look is on time at every clock, as it is
// counted in time, not in lines.
inline constexpr std::chrono::nanoseconds QueueLookCost{30'000};
inline constexpr std::chrono::nanoseconds LineBudgetAtFastestClock{8'000};
inline constexpr int LookShareOfLineBudget = 32;  // a look takes at most 1/32 of the lines' budget
inline constexpr std::chrono::nanoseconds QueueLookInterval =
    QueueLookCost * LookShareOfLineBudget / LineBudgetAtFastestClock * LineBudgetAtFastestClock;

// The engine's pump, called after every line: once QueueLookInterval has
// passed since its last look (by the playback clock, PlaybackClock.h), it
// dispatches what is waiting as DispatchWaitingMessages does; before then
// it returns at once, which takes a read of the clock.
void DispatchWaitingMessagesAfterLine();

// Asks the event loop to end once control is back in it: a running
// playback returns first.
void TerminateApplication();
// Whether TerminateApplication was called since the event loop last ended.
bool ApplicationTerminated();

// Runs the event loop until TerminateApplication's request reaches it;
// returns the exit status.
int RunMessageLoop();
