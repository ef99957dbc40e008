// What a command writes: a file, put in place only once it is complete, or
// standard output. The file is written under a temporary name beside it and
// renamed at the end, so an interrupted run never leaves half a file under
// the name asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The name that stands for standard output after -o.
inline constexpr const char *StandardOutputArgument = "-";

class OutputFile {
public:
    // Standard output for "-"; otherwise a temporary file beside `path`.
    // With `replace` false, an existing `path` is never overwritten. Throws
    // std::runtime_error naming the file and the reason.
    OutputFile(const std::string &path, bool replace);
    ~OutputFile();  // removes the temporary file unless Commit ran
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void Write(std::string_view bytes);
    // Puts the file in place under its name (or flushes standard output).
    void Commit();

    const std::string &Path() const { return path_; }
    bool IsStandardOutput() const { return toStandardOutput_; }

    // Whether something already has this name.
    static bool Exists(const std::string &path);

private:
    [[noreturn]] void Fail(const std::string &reason) const;
    // The system's own calls for the temporary file: writing all of
    // `bytes`, then closing it and moving it to its name.
    void WriteToFile(std::string_view bytes);
    void PutInPlace();

    std::string path_;
    std::string temporary_;
    bool replace_ = false;
    bool toStandardOutput_ = false;
    bool committed_ = false;
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
