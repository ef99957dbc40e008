// The device selection's rules, the same in every front end: a detection
// row by row, the memo's message, and which row Go may choose.
#pragma once

#include "device/ScopedReplacement.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

// True where the last detection found a supported board; all false before the first.
extern std::array<bool, 8> DeviceSupported;

// Runs one detection (GetDevices, then QueryDeviceInfo for each present
// index 0 to 7), handing each row's text to `appendRow` as it is found and
// keeping DeviceSupported; returns the memo's message. A failing call ends
// it with the rows so far appended and the rest of DeviceSupported false.
std::string_view DetectInto(const std::function<void(const std::string &row)> &appendRow);

// The device index Go may end the dialog with for the selected row (-1 for
// none), or -1 where that row holds no supported board and Go only beeps.
int ChoosableIndex(int selectedRow);

// For tests: `beep` runs instead of the system's beep while this lives, so
// beeps can be counted; an empty one sounds the system's.
class ScopedBeep : ScopedReplacement<std::function<void()>> {
public:
    explicit ScopedBeep(std::function<void()> beep);
};

// Sounds the test's beep where one is in place, else `systemBeep`.
void Beep(void (*systemBeep)());
