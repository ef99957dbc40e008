// check's findings for people (text) and for scripts (JSON).
#pragma once

#include "Check.h"
#include "Options.h"

#include <string>

std::string CheckText(const CheckResult &result);
std::string CheckJson(const CheckResult &result);

// tarvex-cli check: prints the findings on stdout and returns the exit status.
int RunCheck(const CheckOptions &options);
