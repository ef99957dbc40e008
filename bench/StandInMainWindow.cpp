/*
 * Builds a widget with the main window's title, geometry and controls: a 1 to 125 slider set to
 * 125, two labels, two buttons and a memo holding the instructions. It shows the widget and pumps
 * events for 300 ms, then hands the window to the caller.
 */
#include "StandInMainWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

std::unique_ptr<QWidget> ShowStandInMainWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Form1"));
    window->setGeometry(307, 78, 545, 521);

    // The controls take the window as their Qt parent, so they are destroyed with it when the
    // returned pointer goes.
    auto *slider = new QSlider(Qt::Horizontal, window.get());
    slider->setGeometry(56, 0, 425, 45);
    slider->setRange(1, 125);
    slider->setValue(125);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBelow);
    auto *caption = new QLabel(QStringLiteral("Clock Rate:"), window.get());
    caption->setGeometry(112, 56, 104, 25);
    auto *rate = new QLabel(QStringLiteral("125KHz"), window.get());
    rate->setGeometry(224, 56, 105, 25);
    auto *chooseFile = new QPushButton(QStringLiteral("Choose File"), window.get());
    chooseFile->setGeometry(176, 120, 75, 25);
    auto *go = new QPushButton(QStringLiteral("GO"), window.get());
    go->setGeometry(176, 184, 75, 25);
    auto *memo = new QPlainTextEdit(window.get());
    memo->setGeometry(0, 240, 545, 281);
    memo->setPlainText(QStringLiteral("This program will read data for the DACs from a text file with the "
                                      "following format:\n\nx,x,x,x,x,x,x,x\nx,x,x,x,,,,\n"));

    window->show();
    // Lets the windowing system map and paint it before anything is timed.
    QElapsedTimer settling;
    settling.start();
    // This busy loop keeps the thread on the processor for the full 300 ms.
    while (settling.elapsed() < 300)
        QCoreApplication::processEvents();
    return window;
}
