// Answering the program's modal windows from a test, as a person would:
// each helper arms a zero timer that acts once the modal run has begun.
#pragma once

#include "ui-qt/DefaultExceptionHandler.h"
#include "ui-qt/DetectUnit.h"
#include "ui-qt/Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// The messages the program would show in error boxes, collected instead
// while this lives.
class CollectedErrors {
public:
    QStringList messages;

private:
    const ScopedErrorReporter reporter_{[this](QWidget *, const QString &message) { messages << message; }};
};

// Acts on the first visible top-level widget of type W.
template <typename W>
void WhenShown(std::function<void(W *)> action)
{
    QTimer::singleShot(0, [action] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<W *>(widget); found && found->isVisible()) {
                action(found);
                return;
            }
        QFAIL("the expected window was not shown");
    });
}

// Chooses `row` in the device selection dialog and presses Go; -1 closes it.
inline void AnswerDeviceSelection(int row)
{
    WhenShown<TDetectForm>([row](TDetectForm *dialog) {
        if (row < 0) {
            dialog->reject();
            return;
        }
        dialog->DeviceList->setCurrentRow(row);
        QTest::mouseClick(dialog->GoButton, Qt::LeftButton);
    });
}

// Types `name` into the file dialog's name box and confirms it; an empty name cancels.
inline void AnswerFileDialog(const QString &name)
{
    WhenShown<QFileDialog>([name](QFileDialog *dialog) {
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        auto *nameBox = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(nameBox);
        // Typed into the name box, which has the focus as it does for a
        // person: only then does a typed name replace the file the dialog
        // selected as it opened, rather than join it.
        QApplication::setActiveWindow(dialog);
        nameBox->setFocus();
        QVERIFY(nameBox->hasFocus());
        nameBox->setText(name);
        QMetaObject::invokeMethod(dialog, "accept");  // as the Open button does
    });
}

// Starts the main window as the program's entry does, answering the device
// selection with `row` (-1 closes it).
inline std::unique_ptr<TForm1> StartMainWindow(int row = 0)
{
    AnswerDeviceSelection(row);
    auto form = std::make_unique<TForm1>();
    if (form->DeviceChosen())
        form->show();
    return form;
}

// Gives the first widget of `order` the focus, then presses Tab (Shift+Tab
// with `backwards`) once for each further widget. Says where the focus went
// astray, or gives an empty text when it followed `order` all the way.
inline QString TabThrough(const QList<QWidget *> &order, bool backwards)
{
    auto name = [](const QWidget *widget) {
        if (!widget)
            return QStringLiteral("nothing");
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            return QStringLiteral("the button \"%1\"").arg(button->text());
        return QString::fromLatin1(widget->metaObject()->className());
    };
    order.first()->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < order.size(); ++step) {
        QWidget *focused = QApplication::focusWidget();
        if (focused != order[step])
            return QStringLiteral("after %1 %2 presses the focus is on %3, not on %4")
                .arg(step).arg(backwards ? "Shift+Tab" : "Tab", name(focused), name(order[step]));
        if (step + 1 < order.size())
            QTest::keyClick(focused, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return {};
}
