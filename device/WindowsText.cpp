/*
 * Converts text between UTF-8 and the wide strings of the Windows API, and turns a Windows error
 * code into UTF-8 text, all only when built for Windows.
 */
#include "WindowsText.h"

#ifdef _WIN32

#include <windows.h>

std::wstring WideText(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int length = static_cast<int>(utf8.size());
    // The first call, given no buffer, returns the wide length needed and the second fills a
    // string of exactly that size; the byte count is passed rather than -1, so no NUL is added,
    // and a failed conversion returns 0 and gives an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

std::string Utf8Text(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

std::string SystemMessage(unsigned long code)
{
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    std::wstring message(buffer, length);
    // Trailing line ends, spaces and full stops are trimmed; a code with no system text leaves
    // nothing and falls back to its number.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
                                || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "Windows error " + std::to_string(code);
    return Utf8Text(message);
}

#endif
