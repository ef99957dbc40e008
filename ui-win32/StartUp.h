// The program's start-up on Windows: the common controls, the event pump
// for playback, the simulated board's window where that board answers, and
// the main window, which runs the device selection while
// it is created. The program's entry uses it, and so do the tests and the
// benchmark that run the program as a person does.
#pragma once

#include "Unit1.h"
#include "boardwindow-win32/SimulatedBoardWindow.h"

#include <memory>

struct ProgramWindows {
    std::unique_ptr<SimulatedBoardWindow> boardWindow;  // null unless the simulated board answers
    std::unique_ptr<TForm1> mainWindow;                 // shown only when a board was chosen
};

ProgramWindows StartProgram();
