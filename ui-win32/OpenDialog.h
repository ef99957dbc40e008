// The system's open-file dialog as the main window uses it: no filter,
// default extension or title of its own, the read-only box hidden,
// resizable, and no check that the file or its folder exists. It leaves the
// process's current directory alone and adds nothing to the recent files.
#pragma once

#include <string>

#include <windows.h>

class OpenFileDialog {
public:
    // Where the dialog starts while FileName holds no path.
    std::wstring InitialDir;
    // The chosen file's full path; shown in the name box the next time.
    std::wstring FileName;

    // Shows the dialog modally over `owner`; true when a file was chosen,
    // false when the person cancelled. Throws when the dialog failed.
    bool Execute(HWND owner);
};
