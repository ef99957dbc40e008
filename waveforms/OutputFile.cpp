#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace {

std::string ErrnoText(int code) { return std::generic_category().message(code); }

// The folder part of `path`, with its last separator, or nothing.
std::string FolderOf(const std::string &path)
{
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\:");
#else
    const size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string &path) { return path.substr(FolderOf(path).size()); }

}

void OutputFile::Fail(const std::string &reason) const
{
    if (toStandardOutput_)
        throw std::runtime_error("Cannot write to standard output: " + reason + ".");
    throw std::runtime_error("Cannot write \"" + path_ + "\": " + reason + ".");
}

#ifdef _WIN32

#include "text/SystemMessage.h"
#include "text/Utf16.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

OutputFile::OutputFile(const std::string &path, bool replace)
    : path_(path), replace_(replace), toStandardOutput_(path == StandardOutputArgument)
{
    if (toStandardOutput_) {
        // Lines end with LF alone, as written; text mode would add a CR.
        _setmode(_fileno(stdout), _O_BINARY);
        return;
    }
    if (!replace && Exists(path))
        Fail("it exists already");
    // A name no other run of this program uses at the same moment.
    static unsigned attempt = 0;
    for (;;) {
        temporary_ = FolderOf(path) + "." + NameOf(path) + ".part-" + std::to_string(GetCurrentProcessId()) + "-"
                   + std::to_string(++attempt);
        HANDLE handle = CreateFileW(WideText(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            return;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS || attempt > 100) {
            temporary_.clear();
            Fail(SystemMessage(code));
        }
    }
}

OutputFile::~OutputFile()
{
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
    if (!committed_ && !temporary_.empty())
        DeleteFileW(WideText(temporary_).c_str());
}

void OutputFile::WriteToFile(std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size(), size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), wanted, &written, nullptr))
            Fail(SystemMessage(GetLastError()));
        bytes.remove_prefix(written);
    }
}

void OutputFile::PutInPlace()
{
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    // Without MOVEFILE_REPLACE_EXISTING the move fails if the name has been
    // taken meanwhile, so nothing is overwritten that was not to be.
    if (!MoveFileExW(WideText(temporary_).c_str(), WideText(path_).c_str(),
                     replace_ ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD code = GetLastError();
        Fail(code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? "it exists already" : SystemMessage(code));
    }
}

bool OutputFile::Exists(const std::string &path)
{
    return GetFileAttributesW(WideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

#else  // POSIX

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::OutputFile(const std::string &path, bool replace)
    : path_(path), replace_(replace), toStandardOutput_(path == StandardOutputArgument)
{
    if (toStandardOutput_)
        return;
    if (!replace && Exists(path))
        Fail("it exists already");
    std::string pattern = FolderOf(path) + "." + NameOf(path) + ".part-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        Fail(ErrnoText(errno));
    temporary_ = pattern;
    // mkstemp makes the file for its owner alone; the finished file gets
    // the permissions any new file of this user gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!committed_ && !temporary_.empty())
        unlink(temporary_.c_str());
}

void OutputFile::WriteToFile(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(ErrnoText(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void OutputFile::PutInPlace()
{
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0)
        Fail(ErrnoText(errno));
    if (replace_) {
        if (rename(temporary_.c_str(), path_.c_str()) != 0)
            Fail(ErrnoText(errno));
    } else {
        // A hard link fails if the name has been taken meanwhile, so
        // nothing is overwritten that was not to be; a file system without
        // hard links gets a rename after one more look.
        if (link(temporary_.c_str(), path_.c_str()) == 0)
            unlink(temporary_.c_str());
        else if (errno == EEXIST)
            Fail("it exists already");
        else if (Exists(path_))
            Fail("it exists already");
        else if (rename(temporary_.c_str(), path_.c_str()) != 0)
            Fail(ErrnoText(errno));
    }
}

bool OutputFile::Exists(const std::string &path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

#endif

void OutputFile::Write(std::string_view bytes)
{
    if (!toStandardOutput_)
        return WriteToFile(bytes);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        Fail(ErrnoText(errno));
}

void OutputFile::Commit()
{
    if (toStandardOutput_) {
        if (std::fflush(stdout) != 0)
            Fail(ErrnoText(errno));
    } else {
        PutInPlace();
    }
    committed_ = true;
}
