// What differs between POSIX systems and Windows for a console program:
// how the person's request to stop arrives, and whether a stream is a
// terminal.
#pragma once

#include <atomic>
#include <cstdio>

// From now on Ctrl-C and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break
// and close events) set the flag StopRequestFlag() returns instead of ending
// the program. A second Ctrl-C ends it at once, for a board that never
// lets the current line finish.
void CatchStopRequests();
const std::atomic<bool> &StopRequestFlag();

// Playback has ended and said so. On Windows a console that is closing
// waits for this, as the system ends the program once the close event's
// handler returns.
void StopRequestHandled();

bool IsTerminal(std::FILE *stream);
