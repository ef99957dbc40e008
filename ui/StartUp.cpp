#include "StartUp.h"

#include "device/KestrixChoice.h"
#include "playback/EventPump.h"

#include <QCoreApplication>

ProgramWindows StartProgram()
{
    SetEventPump([] { QCoreApplication::processEvents(); });

    ProgramWindows windows;
    // Without hardware the simulated board shows what it plays in a window
    // of its own, so nobody mistakes it for a real board.
    if (SimulatedBoard *board = ActiveSimulatedBoard()) {
        windows.boardWindow = std::make_unique<SimulatedBoardWindow>(*board, WhySimulatedBoard(ActiveKestrixChoice()));
        windows.boardWindow->show();
    }

    windows.mainWindow = std::make_unique<TForm1>();
    if (windows.mainWindow->DeviceChosen())
        windows.mainWindow->show();
    return windows;
}
