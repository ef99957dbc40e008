// The whole of tarvex-cli but its entry: reads the command line and runs
// the command it names.
#pragma once

#include <string>
#include <vector>

// `arguments` in UTF-8, the program's name first. Returns the exit status.
int RunCommandLine(std::vector<std::string> arguments);
