#include "MessagePump.h"

namespace {
bool terminated = false;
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
        // flag it goes with already says so to the event loop.
        if (message.message == WM_QUIT)
            return;
        DispatchOne(message);
    }
}

void TerminateApplication()
{
    terminated = true;
    // Wakes the event loop if it is waiting.
    PostQuitMessage(0);
}

bool ApplicationTerminated() { return terminated; }

int RunMessageLoop()
{
    MSG message;
    while (!terminated) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        DispatchOne(message);
    }
    return 0;
}
