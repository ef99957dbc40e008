// The playback engine and the globals it shares with the windows.
#pragma once

#include <cstdint>
#include <string>

// The device index chosen at start-up; passed first to every device call after it.
extern int32_t DeviceIndex;
// The data file chosen with Choose File; empty until the first choice.
extern std::string DataFileName;
// Set when the main window closes; the engine's loop runs while it is false.
extern bool StopRequested;

// Loads DataFileName, opens the DAC output at clockRateSetting kHz and plays
// the file's lines as frames, over and over, until StopRequested is set.
// Throws std::exception-derived errors with a message for the user.
void Play(int clockRateSetting);
