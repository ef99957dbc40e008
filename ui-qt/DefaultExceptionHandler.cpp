/*
 * Keeps one process-wide error reporter that tests may swap in for a while; ReportError hands
 * messages to it, or shows a modal error box while it is empty.
 */
#include "DefaultExceptionHandler.h"

#include <QMessageBox>

#include <utility>

namespace {
ErrorReporter &CurrentReporter()
{
    static ErrorReporter reporter;
    return reporter;
}
}

ScopedErrorReporter::ScopedErrorReporter(ErrorReporter reporter) : ScopedReplacement(CurrentReporter(), std::move(reporter)) {}

void ReportError(QWidget *parent, const QString &message)
{
    if (const ErrorReporter &reporter = CurrentReporter()) {
        reporter(parent, message);
        return;
    }
    QMessageBox::critical(parent, QtText(WindowTexts::ErrorCaption), message);
}
