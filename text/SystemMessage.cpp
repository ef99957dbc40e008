/*
 * Turns a Windows error code into UTF-8 text with trailing line ends, spaces and full stops cut
 * off; the second form also fills the inserts %1 to %9 with one given text.
 */
#include "SystemMessage.h"

#ifdef _WIN32

#include "Utf16.h"

#include <windows.h>

std::string SystemMessage(unsigned long code)
{
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    std::wstring message(buffer, length);
    // Cutting the end lets callers add their own full stop: "File not found.\r\n" becomes "File
    // not found".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
                                || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "Windows error " + std::to_string(code);
    return Utf8Text(message);
}

std::string SystemMessage(unsigned long code, const std::string &insert)
{
    std::string message = SystemMessage(code);
    // The search resumes after each inserted text, so a % inside `insert` is never expanded; a %
    // not followed by a digit stays.
    for (std::size_t at = message.find('%'); at != std::string::npos; at = message.find('%', at)) {
        if (at + 1 < message.size() && message[at + 1] >= '1' && message[at + 1] <= '9') {
            message.replace(at, 2, insert);
            at += insert.size();
        } else {
            ++at;
        }
    }
    return message;
}

#endif
