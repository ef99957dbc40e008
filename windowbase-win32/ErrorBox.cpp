#include "ErrorBox.h"

#include "text/Utf16.h"

#include <utility>

namespace {
ErrorReporter &CurrentReporter()
{
    static ErrorReporter reporter;
    return reporter;
}
}

ScopedErrorReporter::ScopedErrorReporter(ErrorReporter reporter) : ScopedReplacement(CurrentReporter(), std::move(reporter)) {}

void ReportError(HWND owner, const std::string &message)
{
    if (const ErrorReporter &reporter = CurrentReporter()) {
        reporter(owner, message);
        return;
    }
    HWND active = GetActiveWindow();
    MessageBoxW(active ? active : owner, WideText(message).c_str(), WideText(WindowTexts::ErrorCaption).c_str(),
                MB_OK | MB_ICONERROR);
}
