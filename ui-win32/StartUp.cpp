#include "StartUp.h"

#include "MessagePump.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "windowbase-win32/ErrorBox.h"

#include <commctrl.h>

ProgramWindows StartProgram()
{
    BecomePerMonitorDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    SetEventPump(DispatchWaitingMessagesAfterLine);

    ProgramWindows windows;
    // Without hardware the simulated board shows what it plays in a window
    // of its own, so nobody mistakes it for a real board. It is shown
    // first and never activated, so the device selection comes up in front
    // of it with the focus.
    // Should it fail to be made (the system out of window resources), the
    // error box says so and the program goes on without it.
    if (SimulatedBoard *board = ActiveSimulatedBoard()) {
        RunHandler(nullptr, [&] {
            windows.boardWindow = std::make_unique<SimulatedBoardWindow>(*board, ActiveKestrixChoice());
            // Beside where the main window will stand, so that neither hides
            // the other where the screen has the room.
            windows.boardWindow->PlaceBeside(TForm1::ScreenPlace(windows.boardWindow->Dpi()));
            windows.boardWindow->Show();
        });
    }

    windows.mainWindow = std::make_unique<TForm1>();
    if (windows.mainWindow->DeviceChosen()) {
        // Windows may have cut the main window to a small screen.
        if (windows.boardWindow) {
            RECT main{};
            GetWindowRect(windows.mainWindow->hwnd, &main);
            windows.boardWindow->PlaceBeside(main);
        }
        ShowWindow(windows.mainWindow->hwnd, SW_SHOW);
    }
    return windows;
}
