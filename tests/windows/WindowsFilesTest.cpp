// Loading data files with Windows' own calls: names with non-ASCII letters,
// CR LF line ends, a file another program holds open for writing, and the
// errors for what is not a file to read, in the words the program gives on
// every platform.
#include "WindowsSupport.h"

#include "playback/WaveformFile.h"

#include <doctest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesOf(const WaveformFile &file)
{
    std::vector<std::string> lines;
    for (uint64_t i = 0; i < file.LineCount(); ++i)
        lines.emplace_back(file.Line(i));
    return lines;
}

std::string LoadError(const std::string &fileName)
{
    try {
        WaveformFile::Load(fileName);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "loaded";
}

}  // namespace

TEST_CASE("files named and placed with non-ASCII letters, with CR LF line ends")
{
    const ScratchDirectory scratch;
    const std::string content = "1,2,3,4,5,6,7,8\r\n$FF,x10,,,,,,\r\n\r\n-1\r\n";
    for (const std::string name : {"Welle.txt", "Wellenform-äöü.txt", "Données ΩΣ\\波形.txt"}) {
        CAPTURE(name);
        const std::filesystem::path file = scratch.Write(FromUtf8(name), content);
        const WaveformFile loaded = WaveformFile::Load(Utf8(file));
        CHECK(loaded.FileName() == Utf8(scratch.Path()) + "\\" + name);
        CHECK(LinesOf(loaded) == std::vector<std::string>{"1,2,3,4,5,6,7,8", "$FF,x10,,,,,,", "", "-1"});
    }
}

TEST_CASE("a file another program holds open for writing is read")
{
    const ScratchDirectory scratch;
    const std::filesystem::path file = scratch.Write("held.txt", "1,2\n3,4\n");
    // As a spreadsheet program keeps a file it has saved: open for writing,
    // letting others read it only.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(held != INVALID_HANDLE_VALUE);
    const WaveformFile loaded = WaveformFile::Load(Utf8(file));
    CloseHandle(held);
    CHECK(LinesOf(loaded) == std::vector<std::string>{"1,2", "3,4"});
}

TEST_CASE("what is not a file to read gets the error it gets on Linux")
{
    const ScratchDirectory scratch;
    const std::string folder = Utf8(scratch.Path());
    scratch.Write(FromUtf8("Ordner ä\\inside.txt"), "1\n");
    // A pipe with a server waiting, which opening it would connect to.
    const std::wstring pipeName = L"\\\\.\\pipe\\tarvex-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    REQUIRE(pipe != INVALID_HANDLE_VALUE);

    const std::string notRegular = "it is not a regular file";
    struct Case {
        std::string fileName;
        std::string message;  // what Load throws
    };
    const auto error = [](const char *what, const std::string &name, const std::string &reason) {
        return std::string(what) + " the data file \"" + name + "\": " + reason + ".";
    };
    const std::string missing = folder + "\\absent.txt";
    const std::string inMissingFolder = folder + "\\absent\\wave.txt";
    const std::string directory = folder + "\\Ordner ä";
    const std::string pipeText = Utf8(pipeName);
    const Case cases[] = {
        {missing, error("Cannot open", missing, "No such file or directory")},
        {inMissingFolder, error("Cannot open", inMissingFolder, "No such file or directory")},
        {directory, error("Cannot read", directory, "Is a directory")},
        {"NUL", error("Cannot read", "NUL", notRegular)},
        {"CON", error("Cannot read", "CON", notRegular)},
        {"COM1", error("Cannot read", "COM1", notRegular)},
        {folder + "\\nul.txt", error("Cannot read", folder + "\\nul.txt", notRegular)},
        {"conin$", error("Cannot read", "conin$", notRegular)},
        {pipeText, error("Cannot read", pipeText, notRegular)},
    };
    for (const Case &c : cases) {
        CAPTURE(c.fileName);
        CHECK(LoadError(c.fileName) == c.message);
    }
    CloseHandle(pipe);
}
