#include "FuzzSupport.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32

#include <filesystem>
#include <fstream>
#include <windows.h>

namespace {

std::filesystem::path Native(const std::string &utf8)
{
    return std::u8string(utf8.begin(), utf8.end());
}

}

// Windows has no file a process can rewrite in place by descriptor as
// cheaply; each input rewrites the file by name instead.
ScratchFile::ScratchFile()
{
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error)
        Broken("cannot find the temporary directory: " + error.message());
    const std::u8string path
        = (directory / ("tarvex-fuzz-" + std::to_string(GetCurrentProcessId()))).u8string();
    path_.assign(path.begin(), path.end());
    Write({});
}

ScratchFile::~ScratchFile()
{
    std::error_code ignored;
    std::filesystem::remove(Native(path_), ignored);
}

void ScratchFile::Write(std::string_view bytes)
{
    std::ofstream file(Native(path_), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file)
        Broken("cannot write the scratch file " + path_);
}

#else  // POSIX

#include <fcntl.h>
#include <unistd.h>

ScratchFile::ScratchFile()
{
    const char *directory = std::getenv("TMPDIR");
    path_ = std::string(directory && *directory ? directory : "/tmp") + "/tarvex-fuzz-XXXXXX";
    const int made = mkstemp(path_.data());
    if (made < 0)
        Broken("cannot make a scratch file in " + path_ + ": " + std::strerror(errno));
    close(made);
}

ScratchFile::~ScratchFile() { unlink(path_.c_str()); }

void ScratchFile::Write(std::string_view bytes)
{
    // Opened by name each time: a target that writes a file of its own in
    // its place (tarvex_write renames one there) has left the name to
    // another file than the one first made.
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Broken("cannot open the scratch file: " + std::string(std::strerror(errno)));
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + written, bytes.size() - written);
        if (wrote <= 0)
            Broken("cannot write the scratch file: " + std::string(std::strerror(errno)));
        written += static_cast<size_t>(wrote);
    }
    close(fd);
}

#endif
