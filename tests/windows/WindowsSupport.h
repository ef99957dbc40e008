// What the Windows tests share: the stand-in libraries' folders, a scratch
// folder of the test's own, environment changes undone at the end of a
// case, and paths as the program's UTF-8 text.
#pragma once

#include "device/DynamicLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <windows.h>

inline std::string Utf8(const std::filesystem::path &path) { return PathText(path); }

inline std::filesystem::path FromUtf8(std::string_view text) { return std::u8string(text.begin(), text.end()); }

// The folder of one stand-in variant: plain, decorated, incomplete, other-width.
inline std::filesystem::path StandinDirectory(const std::string &variant)
{
    return std::filesystem::weakly_canonical(ExecutableDirectory() / STANDINS_FROM_TEST / variant);
}

// A fresh folder in the temporary directory, removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        const auto stamp = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64())
            + L"-" + std::to_wstring(counter_++);
        path_ = std::filesystem::temp_directory_path() / (L"tarvex-test-" + stamp);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    const std::filesystem::path &Path() const { return path_; }

    // Writes `content` to `name` (a path inside the folder) and returns its path.
    std::filesystem::path Write(const std::filesystem::path &name, std::string_view content) const
    {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

// Sets an environment variable for the life of the object, for this
// process's Windows calls and its C library (and so the stand-in's getenv).
class ScopedVariable {
public:
    ScopedVariable(const std::wstring &name, const std::wstring &value) : name_(name)
    {
        if (const wchar_t *old = _wgetenv(name.c_str()))
            old_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    void Set(const std::wstring &value)
    {
        _wputenv_s(name_.c_str(), value.c_str());
        SetEnvironmentVariableW(name_.c_str(), value.empty() ? nullptr : value.c_str());
    }
    std::wstring name_;
    std::wstring old_;
};

// Sets the current directory for the life of the object.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::filesystem::path &directory) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory);
    }
    ~ScopedCurrentDirectory() { std::filesystem::current_path(old_); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory &) = delete;
    ScopedCurrentDirectory &operator=(const ScopedCurrentDirectory &) = delete;

private:
    std::filesystem::path old_;
};
