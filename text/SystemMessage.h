// Windows' own words for an error code, as the program's UTF-8 text.
#pragma once

#ifdef _WIN32

#include <string>

// Windows' own words for an error code (GetLastError's), in UTF-8.
std::string SystemMessage(unsigned long code);

#endif
