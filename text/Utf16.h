// The conversions between UTF-8 and UTF-16, for text at the edge of Windows'
// own calls: inside the program every message, path and file name is UTF-8;
// Windows takes and gives UTF-16.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

// UTF-8 as UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring WideText(std::string_view utf8);
// UTF-16 as UTF-8.
std::string Utf8Text(std::wstring_view wide);

#endif
