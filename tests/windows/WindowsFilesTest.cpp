// Loading data files with Windows' own calls: names with non-ASCII letters,
// CR LF line ends, a file another program holds open for writing, and the
// errors for what is not a file to read: Windows' own words for what it
// refused, the program's for what it will not read.
#include "WindowsSupport.h"

#include "playback/DataFileReader.h"
#include "playback/WaveformFile.h"
#include "text/SystemMessage.h"

#include <doctest.h>

#include <algorithm>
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

TEST_CASE("the form by which a long path reaches the file")
{
    // Wine opens long paths in any form; Windows only in the \\?\ one.
    const std::wstring folder(250, L'd');
    struct Case {
        std::string name;
        std::wstring given, reached;
    };
    const Case cases[] = {
        {"a short path, as given", L"C:/data/wave.txt", L"C:/data/wave.txt"},
        {"a long one", L"C:\\" + folder + L"\\wave.txt", L"\\\\?\\C:\\" + folder + L"\\wave.txt"},
        {"a long one with slashes and dots", L"C:/" + folder + L"/./x/../wave.txt",
         L"\\\\?\\C:\\" + folder + L"\\wave.txt"},
        {"a long one on a share", L"\\\\server\\share\\" + folder + L"\\wave.txt",
         L"\\\\?\\UNC\\server\\share\\" + folder + L"\\wave.txt"},
        {"one in that form already", L"\\\\?\\C:\\" + folder + L"\\wave.txt", L"\\\\?\\C:\\" + folder + L"\\wave.txt"},
    };
    for (const Case &c : cases) {
        CAPTURE(c.name);
        CHECK(Utf8(ReachablePath(c.given)) == Utf8(c.reached));
    }
}

TEST_CASE("a file at a path of 300 characters, written with backslashes or slashes")
{
    // Folders of 50 letters, made through the \\?\ form, which reaches
    // below MAX_PATH whatever the program's manifest says.
    const ScratchDirectory scratch;
    const std::wstring longForm = L"\\\\?\\";
    std::vector<std::wstring> folders{scratch.Path().wstring()};
    while (folders.back().size() < 230)
        folders.push_back(folders.back() + L"\\" + std::wstring(50, L'd'));
    for (std::size_t i = 1; i < folders.size(); ++i)
        REQUIRE(CreateDirectoryW((longForm + folders[i]).c_str(), nullptr));
    const std::wstring name = folders.back() + L"\\" + std::wstring(300 - folders.back().size() - 5, L'f') + L".txt";
    REQUIRE(name.size() == 300);
    HANDLE out = CreateFileW((longForm + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    REQUIRE(out != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(out, "1,2\r\n3,4\r\n", 10, &written, nullptr);
    CloseHandle(out);
    REQUIRE(written == 10);

    std::string slashed = Utf8(name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    for (const std::string &given : {Utf8(name), slashed}) {
        CAPTURE(given);
        const WaveformFile loaded = WaveformFile::Load(given);
        CHECK(loaded.FileName() == given);
        CHECK(LinesOf(loaded) == std::vector<std::string>{"1,2", "3,4"});
    }

    DeleteFileW((longForm + name).c_str());
    for (std::size_t i = folders.size() - 1; i > 0; --i)
        RemoveDirectoryW((longForm + folders[i]).c_str());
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

TEST_CASE("what is not a file to read gets an error in Windows' words, or the program's own")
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
    // Windows' own words ("The system cannot find the file specified.";
    // Wine's are "File not found."), not the C library's.
    const std::string missing = folder + "\\absent.txt";
    const std::string inMissingFolder = folder + "\\absent\\wave.txt";
    const std::string directory = folder + "\\Ordner ä";
    const std::string pipeText = Utf8(pipeName);
    const Case cases[] = {
        {missing, error("Cannot open", missing, SystemMessage(ERROR_FILE_NOT_FOUND))},
        {inMissingFolder, error("Cannot open", inMissingFolder, SystemMessage(ERROR_PATH_NOT_FOUND))},
        {directory, error("Cannot read", directory, "it is a folder")},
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
