// tarvex-cli on a Windows console: its text reaches a console as the
// characters it spells and a file as UTF-8, in pieces that never split a
// character, and a console that is closing waits for a command until it
// has ended and only while it still runs. Needs a console of its own,
// which Wine gives with its null display driver.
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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

std::vector<std::filesystem::path> Entries(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> entries;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        entries.push_back(entry.path().filename());
    return entries;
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

// Each piece is one call of the console's; a character beyond U+FFFF
// (U+1F600 here) split between two would show as two unreadable halves.
TEST_CASE("text goes to a console in pieces of at most 8,192 units that never split a character")
{
    const std::wstring beyond = L"\xD83D\xDE00";
    struct Case {
        std::string name;
        std::wstring text;
        std::string pieces;  // their lengths in UTF-16 units
    };
    const Case cases[] = {
        {"short", L"abc", "3"},
        {"one piece's length", std::wstring(8192, L'a'), "8192"},
        {"one unit more", std::wstring(8193, L'a'), "8192 1"},
        {"a character beyond U+FFFF at a piece's end", std::wstring(8191, L'a') + beyond, "8191 2"},
        {"the same character just inside a piece", std::wstring(8190, L'a') + beyond + L"b", "8192 1"},
        {"nothing", L"", ""},
    };
    for (const Case &c : cases) {
        INFO(c.name);
        std::string lengths;
        std::wstring joined;
        for (const std::wstring_view piece : ConsolePieces(c.text)) {
            lengths += (lengths.empty() ? "" : " ") + std::to_string(piece.size());
            joined += piece;
        }
        CHECK(lengths == c.pieces);
        CHECK(joined == c.text);
    }
}

// A closing console ends the program as soon as the handler returns: what
// the command does on its way out (here generate removing its temporary
// file) happens only if the handler waits until the command has ended.
// Run in a process of its own, as a stop, once requested, stays requested.
TEST_CASE("a closing console lets a stopped generate remove its temporary file before the program ends")
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvex-closing-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const auto start = std::chrono::steady_clock::now();
    double handlerSeconds = 0;
    bool writing = false;
    std::vector<std::filesystem::path> leftWhenHandled;
    std::thread closing([&] {
        // The console closes while generate writes.
        while (!writing && SecondsSince(start) < 30) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            writing = !Entries(folder).empty();
        }
        OnConsoleEvent(CTRL_CLOSE_EVENT);
        handlerSeconds = SecondsSince(start);
        leftWhenHandled = Entries(folder);
    });
    const int status = RunCommandLine({"tarvex-cli", "generate", "sine:1.0001k", "noise", "sine:3k", "--lines",
                                       "10000000", "-o", (folder / "big.txt").string()});
    const double commandSeconds = SecondsSince(start);
    closing.join();
    std::filesystem::remove_all(folder);
    REQUIRE(writing);
    CHECK(status == ExitFailed);
    INFO("the command ended after ", commandSeconds, " s, the handler returned after ", handlerSeconds, " s");
    CHECK(leftWhenHandled.empty());
    CHECK(handlerSeconds < commandSeconds + 1.0);
}
