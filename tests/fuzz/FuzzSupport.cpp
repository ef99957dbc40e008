#include "FuzzSupport.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

ScratchFile::ScratchFile()
{
    const char *directory = std::getenv("TMPDIR");
    path_ = std::string(directory && *directory ? directory : "/tmp") + "/tarvex-fuzz-XXXXXX";
    fd_ = mkstemp(path_.data());
    if (fd_ < 0)
        Broken("cannot make a scratch file in " + path_ + ": " + std::strerror(errno));
}

ScratchFile::~ScratchFile()
{
    close(fd_);
    unlink(path_.c_str());
}

void ScratchFile::Write(std::string_view bytes)
{
    if (ftruncate(fd_, 0) != 0)
        Broken("cannot empty the scratch file: " + std::string(std::strerror(errno)));
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote = pwrite(fd_, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (wrote <= 0)
            Broken("cannot write the scratch file: " + std::string(std::strerror(errno)));
        written += static_cast<size_t>(wrote);
    }
}
