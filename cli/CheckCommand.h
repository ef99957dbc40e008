// tarvex-cli check: the report of a file, printed.
#pragma once

#include "Options.h"

// Prints the findings on stdout and returns the exit status.
int RunCheck(const CheckOptions &options);
