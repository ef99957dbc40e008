// Where the simulated board's window opens: beside the program's main
// window, on the screen, and clear of it where the screen has the room.
#pragma once

#include <windows.h>

// The top left corner for a window of `size` beside `other`, `gap` pixels
// apart, inside `work` (the work area of the monitor `other` is on): to its
// right, else to its left, below or above it, whichever first covers none
// of it once kept inside the work area; where none can, the one of these
// that covers the least of it.
POINT PlaceBeside(SIZE size, const RECT &other, const RECT &work, int gap);
