// The program's one message queue: the event loop, the pump the playback
// engine calls after every line, and the request that ends the program.
#pragma once

#include <windows.h>

// Hands one message to its window, letting the dialog manager take the
// keys that move the focus (Tab, Shift+Tab, arrows) in the program's windows.
void DispatchOne(MSG &message);

// The engine's pump: dispatches every message already waiting and returns
// when none is left.
void DispatchWaitingMessages();

// Asks the event loop to end once control is back in it: a running
// playback returns first.
void TerminateApplication();
// Whether TerminateApplication was called since the event loop last ended.
bool ApplicationTerminated();

// Runs the event loop until TerminateApplication's request reaches it;
// returns the exit status.
int RunMessageLoop();
