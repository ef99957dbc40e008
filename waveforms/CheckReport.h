// check's findings for people (text) and for scripts (JSON).
#pragma once

#include "Check.h"

#include <string>

std::string CheckText(const CheckResult &result);

// A kind of finding as the JSON names it and as the text heads it, and one
// finding's line of the text report.
const char *FindingKey(FindingKind kind);
const char *FindingHeading(FindingKind kind);
std::string FindingLine(FindingKind kind, const Finding &finding);
std::string CheckJson(const CheckResult &result);

