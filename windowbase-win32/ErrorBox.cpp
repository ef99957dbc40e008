/*
 * Keeps two process-wide hooks in function-local statics, which the scoped classes hand to
 * ScopedReplacement. ReportError routes through them: a non-empty reporter takes the message, and
 * otherwise the message-box call shows it.
 */
#include "ErrorBox.h"

#include "text/Utf16.h"

#include <utility>

namespace {
ErrorReporter &CurrentReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

MessageBoxCall &CurrentMessageBoxCall()
{
    static MessageBoxCall show = [](HWND owner, const wchar_t *text, const wchar_t *caption, UINT style) {
        return MessageBoxW(owner, text, caption, style);
    };
    return show;
}
}

ScopedErrorReporter::ScopedErrorReporter(ErrorReporter reporter) : ScopedReplacement(CurrentReporter(), std::move(reporter)) {}

ScopedMessageBoxCall::ScopedMessageBoxCall(MessageBoxCall show) : ScopedReplacement(CurrentMessageBoxCall(), show) {}

void ReportError(HWND owner, const std::string &message)
{
    if (const ErrorReporter &reporter = CurrentReporter()) {
        reporter(owner, message);
        return;
    }
    // Owner is used only when GetActiveWindow returns null.
    HWND active = GetActiveWindow();
    CurrentMessageBoxCall()(active ? active : owner, WideText(message).c_str(),
                            WideText(WindowTexts::ErrorCaption).c_str(), MB_OK | MB_ICONERROR);
}
