// Making the system's controls and moving text in and out of them: UTF-8
// on the program's side, UTF-16 on Windows'.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

// A child control of `parent`, visible, with the control ID `id`.
HWND MakeControl(HWND parent, const wchar_t *windowClass, std::string_view text, DWORD style, DWORD exStyle = 0,
                 int id = 0);

void SetText(HWND window, std::string_view utf8);
std::string TextOf(HWND window);

// Adds `line` after the edit control's last line, leaving what was typed there.
void AppendLine(HWND edit, std::string_view line);

// In a multi-line edit, Tab and Shift+Tab would stay in it and Escape would
// close the window it is in; with this they move the focus on, as from any
// other control, and Escape does nothing. Tabbing into it selects nothing.
void PassTabAndEscapeOn(HWND edit);
