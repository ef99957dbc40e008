#include "StartUp.h"

#include "MessagePump.h"
#include "playback/EventPump.h"

#include <commctrl.h>

ProgramWindows StartProgram()
{
    BecomePerMonitorDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    SetEventPump(DispatchWaitingMessages);

    ProgramWindows windows;
    windows.mainWindow = std::make_unique<TForm1>();
    if (windows.mainWindow->DeviceChosen())
        ShowWindow(windows.mainWindow->hwnd, SW_SHOW);
    return windows;
}
