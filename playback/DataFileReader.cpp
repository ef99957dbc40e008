#include "DataFileReader.h"

#include <stdexcept>

void ThrowDataFileError(const char *what, const std::string &fileName, const std::string &reason)
{
    throw std::runtime_error(std::string(what) + " the data file \"" + fileName + "\": " + reason + ".");
}

namespace {

const std::string NotRegular = "it is not a regular file";

}  // namespace

#ifdef _WIN32

#include "text/SystemMessage.h"
#include "text/Utf16.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <filesystem>
#include <windows.h>

namespace {

// A folder is no file to play; Windows would only say access is denied.
const std::string Folder = "it is a folder";

// CON, NUL, COM1 and the like name devices in every folder, with any
// extension: opening one would wait on a console or a port.
bool NamesDevice(const std::filesystem::path &path)
{
    std::wstring stem = path.filename().wstring();
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && (stem.back() == L' ' || stem.back() == L':'))
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return std::towupper(c); });
    static const std::array<std::wstring, 6> Plain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::find(Plain.begin(), Plain.end(), stem) != Plain.end())
        return true;
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'1'
        && stem[3] <= L'9';
}

}  // namespace

// Without the \\?\ form a path reaches MAX_PATH characters at most, unless
// the system allows long paths everywhere (and the program's manifest says
// it may use them). The program names the file as given in its messages.
std::wstring ReachablePath(const std::wstring &path)
{
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
        return path;
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    full.resize(GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    if (full.empty() || full.size() < MAX_PATH)
        return path;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

DataFileReader::DataFileReader(const std::string &fileName) : fileName_(fileName)
{
    const std::wstring wide = ReachablePath(WideText(fileName));
    if (NamesDevice(wide))
        ThrowDataFileError("Cannot read", fileName, NotRegular);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        ThrowDataFileError("Cannot read", fileName, Folder);

    // Windows' own words for what it refused, as every program on it gives
    // them ("The system cannot find the path specified").
    // Sharing writing and deleting too: a program that has the file open,
    // for writing or not, does not keep it from being read.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowDataFileError("Cannot open", fileName, SystemMessage(GetLastError()));
    handle_ = handle;
    // A pipe or a device reached by a name of its own.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        ThrowDataFileError("Cannot read", fileName, NotRegular);
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        ThrowDataFileError("Cannot read", fileName, SystemMessage(code));
    }
    size_ = static_cast<uint64_t>(size.QuadPart);
}

DataFileReader::~DataFileReader() { CloseHandle(static_cast<HANDLE>(handle_)); }

std::size_t DataFileReader::Read(char *into, std::size_t count)
{
    // ReadFile takes a 32-bit count.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, std::size_t{1} << 30));
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), into, wanted, &got, nullptr))
        ThrowDataFileError("Cannot read", fileName_, SystemMessage(GetLastError()));
    return got;
}

std::size_t DataFileReader::ReadAt(uint64_t offset, char *into, std::size_t count)
{
    // An offset given with the call reads from there on a handle opened
    // for ordinary reading, too.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, std::size_t{1} << 30));
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), into, wanted, &got, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        ThrowDataFileError("Cannot read", fileName_, SystemMessage(error));
    }
    return got;
}

#else  // POSIX

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
std::string ErrnoText(int code) { return std::generic_category().message(code); }
}

DataFileReader::DataFileReader(const std::string &fileName) : fileName_(fileName)
{
    // Looked at before it is opened: opening a named pipe waits for a writer
    // that may never come, and a device such as /dev/zero never ends.
    struct stat status {};
    if (stat(fileName.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            ThrowDataFileError("Cannot read", fileName, ErrnoText(EISDIR));
        if (!S_ISREG(status.st_mode))
            ThrowDataFileError("Cannot read", fileName, NotRegular);
    }
    do
        fd_ = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        ThrowDataFileError("Cannot open", fileName, ErrnoText(errno));
    if (fstat(fd_, &status) != 0) {
        const int code = errno;
        close(fd_);
        ThrowDataFileError("Cannot read", fileName, ErrnoText(code));
    }
    size_ = static_cast<uint64_t>(status.st_size);
}

DataFileReader::~DataFileReader() { close(fd_); }

std::size_t DataFileReader::Read(char *into, std::size_t count)
{
    for (;;) {
        const ssize_t got = read(fd_, into, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            ThrowDataFileError("Cannot read", fileName_, ErrnoText(errno));
    }
}

std::size_t DataFileReader::ReadAt(uint64_t offset, char *into, std::size_t count)
{
    for (;;) {
        const ssize_t got = pread(fd_, into, count, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            ThrowDataFileError("Cannot read", fileName_, ErrnoText(errno));
    }
}

#endif
