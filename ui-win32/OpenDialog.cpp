/*
 * Runs the system's open-file dialog: FileName is copied into a zero-filled buffer, the dialog
 * edits it in place, and the chosen path is copied back only when a file was chosen.
 */
#include "OpenDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Room for the longest path Windows takes (\\?\ paths of 32,767 characters).
constexpr DWORD PathRoom = 32768;
}

bool OpenFileDialog::Execute(HWND owner)
{
    std::vector<wchar_t> name(PathRoom, L'\0');
    // At most PathRoom - 1 characters are copied, so the buffer always keeps a terminating zero.
    FileName.copy(name.data(), std::min<size_t>(FileName.size(), PathRoom - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = PathRoom;
    dialog.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    if (GetOpenFileNameW(&dialog)) {
        FileName = name.data();
        return true;
    }
    // Zero means the person cancelled or closed the dialog; any other code is a failure.
    if (const DWORD error = CommDlgExtendedError())
        throw std::runtime_error("The file dialog could not be shown (error " + std::to_string(error) + ").");
    return false;
}
