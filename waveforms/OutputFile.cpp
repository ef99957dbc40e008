#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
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

namespace {

// The volume and index that name a file, as BY_HANDLE_FILE_INFORMATION holds them.
struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> IdentityOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOf(const std::string &path)
{
    // Opened for no access at all, so that nothing another program holds is disturbed.
    HANDLE handle = CreateFileW(WideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const std::optional<FileIdentity> identity = IdentityOf(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return identity;
}

}

bool OutputFile::WouldReplace(const std::string &path, const std::string &input)
{
    const std::optional<FileIdentity> written = IdentityOf(path);
    const std::optional<FileIdentity> read = input.empty() ? IdentityOf(GetStdHandle(STD_INPUT_HANDLE)) : IdentityOf(input);
    return written && read && *written == *read;
}

#else  // POSIX

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where `path` leads through its symbolic links, each relative one read
// from the folder of its link; `path` itself when it is none. A link that
// leads nowhere yet gives the name it leads to, as a shell's > would.
std::string LinkTarget(const std::string &path)
{
    constexpr int MostLinks = 40;  // as the system follows, before ELOOP
    std::string target = path;
    for (int hop = 0; hop < MostLinks; ++hop) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return target;
        std::string leads(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
        const ssize_t length = readlink(target.c_str(), leads.data(), leads.size());
        if (length < 0 || static_cast<size_t>(length) >= leads.size())
            return target;
        leads.resize(static_cast<size_t>(length));
        target = leads.front() == '/' ? leads : FolderOf(target) + leads;
    }
    return target;
}

// The permissions of the file replaced, or for a new file those any new
// file of this user gets.
mode_t FinishedMode(const std::string &target)
{
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}

OutputFile::OutputFile(const std::string &path, bool replace)
    : path_(path), target_(path), replace_(replace), toStandardOutput_(path == StandardOutputArgument)
{
    if (toStandardOutput_)
        return;
    if (!replace && Exists(path))
        Fail("it exists already");
    if (replace)
        target_ = LinkTarget(path);
    std::string pattern = FolderOf(target_) + "." + NameOf(target_) + ".part-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        Fail(ErrnoText(errno));
    temporary_ = pattern;
    // mkstemp makes the file for its owner alone.
    fchmod(fd_, FinishedMode(target_));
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
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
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

bool OutputFile::WouldReplace(const std::string &path, const std::string &input)
{
    struct stat written {}, read {};
    if (stat(path.c_str(), &written) != 0)
        return false;
    if (input.empty() ? fstat(STDIN_FILENO, &read) != 0 : stat(input.c_str(), &read) != 0)
        return false;
    return written.st_dev == read.st_dev && written.st_ino == read.st_ino;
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
