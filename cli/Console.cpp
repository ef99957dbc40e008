#include "Console.h"

#ifdef _WIN32
#include "text/Utf16.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {
std::atomic<bool> stopRequest{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");
}

const std::atomic<bool> &StopRequestFlag() { return stopRequest; }

#ifdef _WIN32

namespace {

HANDLE handled = nullptr;

// Runs on a thread of the system's. Ctrl-C and Ctrl-Break return at once;
// a closing console, a log-off or a shutdown end the program as soon as
// this returns, so it first waits (within the system's five seconds) until
// the line being played has finished and the summary is written.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (stopRequest.exchange(true))
            return FALSE;  // the second time: the system's default, which ends the program
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        stopRequest = true;
        if (handled)
            WaitForSingleObject(handled, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

}

void CatchStopRequests()
{
    handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void StopRequestHandled()
{
    if (handled)
        SetEvent(handled);
}

bool IsTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

std::vector<std::string> Utf8Arguments(int argc, char *argv[])
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8Text(wide[i]));
    LocalFree(wide);
    return arguments;
}

#else

namespace {

void OnStopSignal(int) { stopRequest.store(true, std::memory_order_relaxed); }

}

void CatchStopRequests()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Once caught, a signal ends the program the usual way if it comes again.
    // SA_RESTART: a write to the terminal, or a call inside the maker's
    // library, that the signal interrupts goes on instead of failing.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void StopRequestHandled() {}

bool IsTerminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

std::vector<std::string> Utf8Arguments(int argc, char *argv[]) { return {argv, argv + argc}; }

#endif
