#include "MessagePump.h"

#include "playback/PlaybackClock.h"

namespace {
bool terminateRequested = false;
// The quit message that goes with the request has been taken from the queue,
// by the event loop or by a playback's pump.
bool quitTaken = false;
// When the engine's pump last looked at the queue; the first call looks.
std::chrono::steady_clock::time_point lastLook = std::chrono::steady_clock::time_point::min();
}

void DispatchOne(MSG &message)
{
    // Keys go through the dialog manager of the window they are for, so Tab
    // moves between the controls as in any dialog.
    if (HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr)
        if (IsDialogMessageW(root, &message))
            return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void DispatchWaitingMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The request to end, taken from the queue by a playback's pump: the
        // event loop ends as soon as control is back in it.
        if (message.message == WM_QUIT) {
            quitTaken = true;
            return;
        }
        DispatchOne(message);
    }
}

void DispatchWaitingMessagesAfterLine()
{
    // A clock set back (a test's) counts as the interval passed.
    const auto now = PlaybackNow();
    if (now >= lastLook && now < lastLook + QueueLookInterval)
        return;
    // Taken before the dispatch, so that the time a handler runs (a file
    // dialog held open, a nested playback) counts as time since the look.
    lastLook = now;
    DispatchWaitingMessages();
}

void TerminateApplication()
{
    terminateRequested = true;
    // Wakes the event loop, once every message before it is handled.
    PostQuitMessage(0);
}

bool ApplicationTerminated() { return terminateRequested; }

int RunMessageLoop()
{
    MSG message;
    while (!quitTaken) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        DispatchOne(message);
    }
    // The run is over; a program (or a test) that runs the loop again starts afresh.
    terminateRequested = quitTaken = false;
    return 0;
}
