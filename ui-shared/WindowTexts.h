// What the program's windows say, word for word, whichever toolkit draws
// them: captions, the instructions memo, the exit line and the device
// selection's two messages. UTF-8.
#pragma once

#include <array>
#include <string_view>

namespace WindowTexts {

// The main window.
inline constexpr std::string_view MainCaption = "Form1";
inline constexpr std::string_view ClockRateCaption = "Clock Rate:";
// The rate label until the slider first reports a change; ApplyClockRate's
// texts ("25KHz") have no space.
inline constexpr std::string_view InitialRateCaption = "10 KHz";
inline constexpr std::string_view ChooseFileCaption = "Choose File";
inline constexpr std::string_view GoCaption = "GO";

// The instructions memo, line by line: twelve lines, five of them empty.
inline constexpr std::array<std::string_view, 12> Instructions = {
    "This program will read data for the DACs from a text file with the following format:",
    "",
    "x,x,x,x,x,x,x,x",
    "x,x,x,x,,,,",
    "",
    "Each x represents a value to be placed on the corresponding DAC",
    "",
    "Note that there are always 7 commas in a line of the file.",
    "If a DAC's entry is blank, all the following DAC entries for that line must be blank.",
    "",
    "The program will then play the file continiously on the selected Tarvex until it is exited.",
    "",
};

// Appended to the memo when the main window closes.
inline constexpr std::string_view ExitLine = "Exiting. This may take a few moments.";

// The device selection.
inline constexpr std::string_view DetectCaption = "Device Selection - Tarvex Sample";
inline constexpr std::string_view GoButtonCaption = "Go";
inline constexpr std::string_view RedetectCaption = "Redetect";
inline constexpr std::string_view ChooseDeviceText = "Select the device you want to work with and click Go.";
inline constexpr std::string_view NoDeviceFoundText =
    "No compatible devices found; your device may not be installed, or may not be installed properly. "
    "Click Redetect to check again.";

// The error box.
inline constexpr std::string_view ErrorCaption = "Error";
inline constexpr std::string_view OutOfMemoryText = "Not enough memory to complete the operation.";
inline constexpr std::string_view UnknownErrorText = "An unknown error occurred.";

}
