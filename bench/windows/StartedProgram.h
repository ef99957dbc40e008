// The Windows program started as a person starts it, for the benchmark that
// measures it running: its own start-up, Go in the device selection on the
// first board, and the data file typed into the open-file dialog's name box
// and opened. Both dialogs run modal loops of their own; they are answered
// from a timer that those loops dispatch, as they would dispatch a person's
// clicks.
#pragma once

#include "ui-win32/StartUp.h"

#include <string>

// Throws when the device selection or the file dialog did not end as asked.
// A dialog that does not show within 30 s ends the process with a message.
ProgramWindows StartProgramAsAPerson(const std::string &dataFile);

// Lets the windows paint what is shown before anything is timed, through
// the program's own pump.
void LetWindowsSettle();
