// The program started as a person starts it, for the benchmarks that
// measure it running: its own start-up, the first board chosen in the
// device selection and, where one is given, the data file chosen in the
// open-file dialog. The dialogs are answered as the window tests answer them.
#pragma once

#include "tests/support/WindowDriving.h"
#include "ui-qt/StartUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>
#include <string>

// Lets the windowing system map and paint what is shown before anything is timed.
inline void LetWindowsSettle()
{
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300)
        QCoreApplication::processEvents();
}

inline ProgramWindows StartProgramAsAPerson(const std::string &dataFile = {})
{
    AnswerDeviceSelection(0);
    ProgramWindows program = StartProgram();
    if (!program.mainWindow->DeviceChosen())
        throw std::runtime_error("the device selection did not choose the first board");
    if (!dataFile.empty()) {
        AnswerFileDialog(QString::fromStdString(dataFile));
        QTest::mouseClick(program.mainWindow->fopenBTN, Qt::LeftButton);
    }
    LetWindowsSettle();
    return program;
}
