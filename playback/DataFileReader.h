// The data file opened for reading with the platform's own calls: on
// Windows with its UTF-16 name and shared with programs that hold it open,
// even for writing. Only a regular file is opened; a directory, a device
// or a pipe is refused first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DataFileReader {
public:
    // Opens `fileName` (UTF-8). Throws std::runtime_error naming the file and
    // the reason, in the same words on every platform.
    explicit DataFileReader(const std::string &fileName);
    ~DataFileReader();
    DataFileReader(const DataFileReader &) = delete;
    DataFileReader &operator=(const DataFileReader &) = delete;

    // The file's size when it was opened.
    uint64_t Size() const { return size_; }

    // Reads up to `count` bytes into `into`; returns how many it got, 0 at
    // the file's end. Throws std::runtime_error on a read error.
    std::size_t Read(char *into, std::size_t count);

    // Reads up to `count` bytes from `offset` on into `into`, without moving
    // where Read goes on; returns how many it got, 0 past the file's end.
    // Several threads may read at once. Throws std::runtime_error on a
    // read error.
    std::size_t ReadAt(uint64_t offset, char *into, std::size_t count);

private:
    std::string fileName_;
    uint64_t size_ = 0;
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

#ifdef _WIN32
// The path by which Windows reaches the file: as given while its full path
// is shorter than MAX_PATH, else the full path in the \\?\ form, which
// Windows takes at any length ("\\?\UNC\server\share" for a share).
std::wstring ReachablePath(const std::wstring &path);
#endif

// "<what> the data file "<fileName>": <reason>." as a std::runtime_error.
[[noreturn]] void ThrowDataFileError(const char *what, const std::string &fileName, const std::string &reason);
