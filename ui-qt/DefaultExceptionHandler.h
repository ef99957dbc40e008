// The program's default handling of failures: every event handler's body
// runs inside RunHandler, so an exception ends that handler with an error
// box and never crosses a Qt frame; the program keeps running.
#pragma once

#include "device/ScopedReplacement.h"
#include "FromShared.h"
#include "ui-shared/WindowTexts.h"

#include <QString>

#include <exception>
#include <functional>
#include <new>

class QWidget;

using ErrorReporter = std::function<void(QWidget *parent, const QString &message)>;

// For tests: `reporter` takes the messages instead of the modal error box
// while this lives; an empty one shows the box.
class ScopedErrorReporter : ScopedReplacement<ErrorReporter> {
public:
    explicit ScopedErrorReporter(ErrorReporter reporter);
};

// Shows the message the way the program shows every failure.
void ReportError(QWidget *parent, const QString &message);

template <typename Body>
void RunHandler(QWidget *parent, Body &&body) noexcept
{
    try {
        body();
    } catch (const std::bad_alloc &) {
        ReportError(parent, QtText(WindowTexts::OutOfMemoryText));
    } catch (const std::exception &error) {
        // The core's messages are UTF-8, as the device layer's texts are.
        ReportError(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        ReportError(parent, QtText(WindowTexts::UnknownErrorText));
    }
}
