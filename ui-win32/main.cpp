// The program's entry on Windows: the start-up (the main window runs the
// device selection while it is created), then the event loop. It reads no
// arguments.
#include "MessagePump.h"
#include "StartUp.h"
#include "device/LibrarySearchHardening.h"
#include "windowbase-win32/ErrorBox.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Before any library is loaded: what the maker's library loads later
    // must not come from the current directory either.
    KeepCurrentDirectoryOutOfLibrarySearch();
    ProgramWindows windows;
    RunHandler(nullptr, [&windows] { windows = StartProgram(); });
    if (!windows.mainWindow)
        return 1;
    return RunMessageLoop();
}
