// Windows' own words for an error code, as the program's UTF-8 text.
#pragma once

#ifdef _WIN32

#include <string>

// Windows' own words for an error code (GetLastError's), in UTF-8.
std::string SystemMessage(unsigned long code);

// The same, with `insert` put in for the words' inserts (%1 to %9), as in
// "%1 is not a valid Win32 application".
std::string SystemMessage(unsigned long code, const std::string &insert);

#endif
