// The program's start-up after the application object: the toolkit's event
// pump for playback, the simulated board's window where that board answers,
// and the main window, which runs the device selection while it is created.
// The program's entry uses it, and so do the benchmarks that measure the
// program as a person runs it.
#pragma once

#include "Unit1.h"
#include "boardwindow-qt/SimulatedBoardWindow.h"

#include <memory>

struct ProgramWindows {
    std::unique_ptr<SimulatedBoardWindow> boardWindow;  // null unless the simulated board answers
    std::unique_ptr<TForm1> mainWindow;                 // shown only when a board was chosen
};

ProgramWindows StartProgram();
