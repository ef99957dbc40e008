// The waveform file a command reads: a file by its name, or standard input
// when the name is "-".
#pragma once

#include "playback/WaveformFile.h"

#include <string>

// The name that stands for standard input on the command line.
inline constexpr const char *StandardInputArgument = "-";
// What standard input is called in messages and reports.
inline constexpr const char *StandardInputName = "standard input";

bool IsStandardInput(const std::string &file);

// Loads `file`, or reads standard input to its end for "-". Throws, with
// the window's messages, when it cannot be read.
WaveformFile LoadInput(const std::string &file);
