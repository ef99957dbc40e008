// tarvex-cli on a Windows console: its text reaches a console as the
// characters it spells and a file as UTF-8, and a console that is closing
// waits for a command only while the command still runs. Needs a console
// of its own, which Wine gives with its null display driver.
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "text/Utf16.h"

#include <doctest.h>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Not ASCII, and not in any one code page.
const std::string Name = "Welle \xC3\xA4\xC3\xB6 \xE6\xB3\xA2\xE5\xBD\xA2.txt";

// A console screen buffer of the test's own, and a stream that writes to it.
struct ConsoleBuffer {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::FILE *stream = nullptr;

    ConsoleBuffer()
    {
        FreeConsole();
        REQUIRE(AllocConsole());
        handle = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        REQUIRE(handle != INVALID_HANDLE_VALUE);
        HANDLE duplicate = nullptr;
        REQUIRE(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
        stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_WRONLY), "w");
        REQUIRE(stream);
    }
    ~ConsoleBuffer()
    {
        std::fclose(stream);
        CloseHandle(handle);
        FreeConsole();
    }

    // The first `length` characters of the buffer's top row.
    std::wstring TopRow(size_t length) const
    {
        std::wstring row(length, L'\0');
        DWORD read = 0;
        REQUIRE(ReadConsoleOutputCharacterW(handle, row.data(), static_cast<DWORD>(length), {0, 0}, &read));
        row.resize(read);
        return row;
    }
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_CASE("text reaches a console as its characters, a file as its UTF-8 bytes")
{
    SUBCASE("a console")
    {
        const ConsoleBuffer console;
        WriteText(console.stream, "before ");
        WriteText(console.stream, Name);
        std::fflush(console.stream);
        const std::wstring expected = WideText("before " + Name);
        CHECK(Utf8Text(console.TopRow(expected.size())) == "before " + Name);
    }
    SUBCASE("a file")
    {
        std::FILE *file = std::tmpfile();
        REQUIRE(file);
        WriteText(file, Name);
        std::rewind(file);
        char bytes[64] = {};
        const size_t read = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
        CHECK(std::string(bytes, read) == Name);
    }
}

// The system ends the program as soon as the close event's handler
// returns, so the handler waits, up to 4.5 s, for the command to finish.
// A command that ends early, here because the board it asks for does not
// exist, must let it go at once rather than after the whole wait.
TEST_CASE("a closing console waits for a command that ends with an error only until it has ended")
{
    CatchStopRequests();
    const auto start = std::chrono::steady_clock::now();
    double handlerSeconds = 0;
    std::thread closing([&] {
        OnConsoleEvent(CTRL_CLOSE_EVENT);
        handlerSeconds = SecondsSince(start);
    });
    const int status = RunCommandLine({"tarvex-cli", "play", "--device", "7", "--quiet", "absent.txt"});
    const double commandSeconds = SecondsSince(start);
    closing.join();
    CHECK(status == ExitNoBoard);
    INFO("the command ended after ", commandSeconds, " s");
    CHECK(handlerSeconds < commandSeconds + 1.0);
}
