#include "Console.h"

#ifdef _WIN32
#include "text/Utf16.h"

#include <algorithm>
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

BOOL WINAPI ConsoleEventHandler(DWORD event) { return OnConsoleEvent(event); }

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}

// Ctrl-C and Ctrl-Break return at once; a closing console, a log-off or a
// shutdown end the program as soon as this returns, so it first waits
// (within the system's five seconds) until the command has finished and
// said so.
int OnConsoleEvent(unsigned long event)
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

void CatchStopRequests()
{
    if (!handled)
        handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(ConsoleEventHandler, TRUE);
}

void StopRequestHandled()
{
    if (handled)
        SetEvent(handled);
}

void WriteText(std::FILE *stream, std::string_view text)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (!IsConsole(handle)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // What the stream holds still goes first.
    std::fflush(stream);
    const std::wstring wide = WideText(text);
    for (const std::wstring_view piece : ConsolePieces(wide)) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr))
            return;  // nothing more would reach a console that refuses
    }
}

std::vector<std::wstring_view> ConsolePieces(std::wstring_view wide)
{
    constexpr size_t Piece = 8192;
    std::vector<std::wstring_view> pieces;
    while (!wide.empty()) {
        size_t length = std::min(Piece, wide.size());
        // A character beyond the first 65,536 takes two units; they go together.
        if (length < wide.size() && IS_HIGH_SURROGATE(wide[length - 1]))
            --length;
        pieces.push_back(wide.substr(0, length));
        wide.remove_prefix(length);
    }
    return pieces;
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

void WriteText(std::FILE *stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

std::vector<std::string> Utf8Arguments(int argc, char *argv[]) { return {argv, argv + argc}; }

#endif

void Tell(std::string_view text)
{
    std::string line = "tarvex-cli: ";
    line += text;
    line += '\n';
    WriteText(stderr, line);
}
