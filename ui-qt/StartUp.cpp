#include "StartUp.h"

#include "device/KestrixChoice.h"
#include "playback/EventPump.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmapCache>

ProgramWindows StartProgram()
{
    // The package's id, which names its desktop entry: a Wayland desktop
    // ties the windows to that entry's icon and name by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarvex.TarvexPlayer"));
    SetEventPump([] { QCoreApplication::processEvents(); });
    // Qt's pixmap cache keeps a timer running for as long as it holds any
    // pixmap, and every event dispatch, one after every line played, pays
    // for a running timer. The windows repaint little, so they draw their
    // controls without it.
    QPixmapCache::setCacheLimit(0);

    ProgramWindows windows;
    // Without hardware the simulated board shows what it plays in a window
    // of its own, so nobody mistakes it for a real board.
    if (SimulatedBoard *board = ActiveSimulatedBoard()) {
        windows.boardWindow = std::make_unique<SimulatedBoardWindow>(*board, ActiveKestrixChoice());
        windows.boardWindow->show();
    }

    windows.mainWindow = std::make_unique<TForm1>();
    if (windows.mainWindow->DeviceChosen())
        windows.mainWindow->show();
    return windows;
}
