// What differs between POSIX systems and Windows for a console program:
// how the person's request to stop arrives, whether a stream is a
// terminal, and how text reaches a console.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// From now on Ctrl-C and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break
// and close events) set the flag StopRequestFlag() returns instead of ending
// the program. A second Ctrl-C ends it at once, for a board that never
// lets the current line finish.
void CatchStopRequests();
const std::atomic<bool> &StopRequestFlag();

// The command has ended and said so. On Windows a console that is closing
// waits for this, as the system ends the program once the close event's
// handler returns.
void StopRequestHandled();

#ifdef _WIN32
// What the console's events call (Ctrl-C, Ctrl-Break, close, log-off,
// shutdown), on a thread of the system's; tests call it as the system does.
int OnConsoleEvent(unsigned long event);

// The pieces WriteText hands a console one call each: older consoles refuse
// one call of more than about 64 KiB, and the two units of a character
// beyond the first 65,536 never go in different pieces.
std::vector<std::wstring_view> ConsolePieces(std::wstring_view wide);
#endif

// Writes `text`, UTF-8, to `stream`. On a Windows console it goes through
// the console's wide function, since the console's code page cannot spell
// every file name; to pipes, files and POSIX terminals it goes as it is.
void WriteText(std::FILE *stream, std::string_view text);

// `text` as a line of tarvex-cli's on stderr: "tarvex-cli: text".
void Tell(std::string_view text);

bool IsTerminal(std::FILE *stream);

// The program's arguments in UTF-8, as the core takes file names. On
// Windows they are read from the wide command line: argv holds them in the
// system's code page, which cannot spell every file name.
std::vector<std::string> Utf8Arguments(int argc, char *argv[]);
