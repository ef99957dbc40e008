// The program's default handling of failures: every handler's body runs
// inside RunHandler, so an exception ends that handler with an error box
// and never crosses a window procedure; the program keeps running.
#pragma once

#include "device/ScopedReplacement.h"
#include "ui-shared/WindowTexts.h"

#include <exception>
#include <functional>
#include <new>
#include <string>

#include <windows.h>

using ErrorReporter = std::function<void(HWND owner, const std::string &message)>;

// For tests: `reporter` takes the messages instead of the modal error box
// while this lives; an empty one shows the box.
class ScopedErrorReporter : ScopedReplacement<ErrorReporter> {
public:
    explicit ScopedErrorReporter(ErrorReporter reporter);
};

// For tests: `show` is called in place of MessageBoxW, with what the box
// would be given, while this lives.
using MessageBoxCall = int (*)(HWND owner, const wchar_t *text, const wchar_t *caption, UINT style);
class ScopedMessageBoxCall : ScopedReplacement<MessageBoxCall> {
public:
    explicit ScopedMessageBoxCall(MessageBoxCall show);
};

// Shows `message` (UTF-8) in a modal error box owned by the active window,
// or by `owner` when none of the program's windows is active.
void ReportError(HWND owner, const std::string &message);

template <typename Body>
void RunHandler(HWND owner, Body &&body) noexcept
{
    try {
        try {
            body();
        } catch (const std::bad_alloc &) {
            ReportError(owner, std::string(WindowTexts::OutOfMemoryText));
        } catch (const std::exception &error) {
            ReportError(owner, error.what());
        } catch (...) {
            ReportError(owner, std::string(WindowTexts::UnknownErrorText));
        }
    } catch (...) {
        // Not even the box could be shown (no memory left for its text):
        // the handler ends quietly rather than take the program down.
    }
}
