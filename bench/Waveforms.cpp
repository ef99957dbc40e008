/*
 * Writes the benchmarks' sine waveform files and makes a scratch directory for them. SineLine
 * renders one line of eight comma-separated values. WriteSineFile writes one period of a chosen
 * length, and WriteSineFileOfSize repeats a fixed 1000-line period until a byte count is reached.
 * ScratchDirectory creates a fresh directory and removes it with its contents when destroyed.
 */
#include "Waveforms.h"

#ifdef _WIN32
#include "device/DynamicLibrary.h"

#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint64_t LinesPerPeriod = 1000;
constexpr int EndMarkerValue = 5000;  // would end the line's values

int SineValue(uint64_t line, uint64_t period, int channel)
{
    // Each channel lags the last by pi/4. Taking line modulo period maps any line number into one
    // cycle.
    const double phase =
        2 * std::numbers::pi * static_cast<double>(line % period) / static_cast<double>(period) +
        channel * std::numbers::pi / 4;
    const int value = static_cast<int>(std::lround(32767.5 + 32767.5 * std::sin(phase)));
    // A value of 5000 becomes 5001, so no written value equals the end marker.
    return value == EndMarkerValue ? value + 1 : value;
}

// Paths are UTF-8 text, on Windows too, where a narrow path would be read
// in the system's code page.
std::filesystem::path FilePath(const std::string &utf8) { return std::u8string(utf8.begin(), utf8.end()); }

void ThrowIfFailed(const std::ofstream &file, const std::string &path)
{
    if (!file)
        throw std::runtime_error("Cannot write " + path);
}

}  // namespace

std::string SineLine(uint64_t line, uint64_t period)
{
    std::string text;
    for (int channel = 0; channel < 8; ++channel) {
        if (channel)
            text += ',';
        text += std::to_string(SineValue(line, period, channel));
    }
    return text;
}

void WriteSineFile(const std::string &path, uint64_t lines)
{
    std::ofstream file(FilePath(path), std::ios::binary);
    for (uint64_t line = 0; line < lines; ++line)
        file << SineLine(line, lines) << '\n';
    // Closing flushes the buffer, so a failed last write also leaves the stream failed for the
    // check.
    file.close();
    ThrowIfFailed(file, path);
}

uint64_t WriteSineFileOfSize(const std::string &path, uint64_t bytes)
{
    // One period, repeated: the file reads like a long recording.
    std::string period;
    for (uint64_t line = 0; line < LinesPerPeriod; ++line)
        period += SineLine(line, LinesPerPeriod) + '\n';
    std::ofstream file(FilePath(path), std::ios::binary);
    uint64_t written = 0, lines = 0;
    // Only whole periods are written, so the file can exceed bytes by up to one period, and lines
    // is a multiple of 1000. Zero bytes writes nothing and returns 0.
    while (written < bytes) {
        file.write(period.data(), static_cast<std::streamsize>(period.size()));
        written += period.size();
        lines += LinesPerPeriod;
    }
    file.close();
    ThrowIfFailed(file, path);
    return lines;
}

#ifdef _WIN32
ScratchDirectory::ScratchDirectory()
{
    // The process and the time make the name this run's own; a folder that
    // exists already is never taken over.
    const std::wstring stamp = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    const std::filesystem::path path = std::filesystem::temp_directory_path() / (L"tarvex-bench-" + stamp);
    // An existing path makes create_directory return false, and this becomes an error.
    if (!std::filesystem::create_directory(path))
        throw std::runtime_error("Cannot make a scratch directory: " + PathText(path) + " exists already");
    path_ = PathText(path);
}
#else
ScratchDirectory::ScratchDirectory()
{
    const char *tmp = std::getenv("TMPDIR");
    const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvex-bench-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp rewrites the six X's in place, so it needs this writable, NUL-ended copy.
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("Cannot make a scratch directory: " + std::string(std::strerror(errno)));
    path_ = buffer.data();
}
#endif

ScratchDirectory::~ScratchDirectory()
{
    // With the error_code overload, remove_all does not throw; a failure leaves the files in
    // place.
    std::error_code ignored;
    std::filesystem::remove_all(FilePath(path_), ignored);
}
