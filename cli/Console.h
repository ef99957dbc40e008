// What differs between POSIX systems and Windows for a console program:
// how the person's request to stop arrives, and whether a stream is a
// terminal.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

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

// The program's arguments in UTF-8, as the core takes file names. On
// Windows they are read from the wide command line: argv holds them in the
// system's code page, which cannot spell every file name.
std::vector<std::string> Utf8Arguments(int argc, char *argv[]);
