#include "LinkerCache.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// The layout glibc gives the cache (dl-cache.h): an old-format part, now
// usually left out, then the new one, whose string offsets count from its
// own header.
constexpr char OldMagic[] = "ld.so-1.7.0";
constexpr char NewMagic[] = "glibc-ld.so.cache1.1";
constexpr std::size_t OldHeaderSize = 16;  // the magic, padded to 12, and the entry count
constexpr std::size_t OldEntrySize = 12;
constexpr std::size_t NewHeaderSize = 48;
constexpr std::size_t NewEntrySize = 24;  // flags, key, value, os version, hwcap

uint32_t ReadWord(const std::string &bytes, std::size_t at)
{
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

std::optional<std::string> TextAt(const std::string &bytes, std::size_t at)
{
    if (at >= bytes.size())
        return std::nullopt;
    const std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos)
        return std::nullopt;
    return bytes.substr(at, end - at);
}

// Where the new-format part begins, or nothing when there is none.
std::optional<std::size_t> NewPart(const std::string &bytes)
{
    std::size_t at = 0;
    if (bytes.compare(0, sizeof OldMagic - 1, OldMagic) == 0) {
        if (bytes.size() < OldHeaderSize)
            return std::nullopt;
        at = OldHeaderSize + std::size_t{ReadWord(bytes, 12)} * OldEntrySize;
        at = (at + 7) & ~std::size_t{7};
    }
    if (bytes.size() < at + NewHeaderSize || bytes.compare(at, sizeof NewMagic - 1, NewMagic) != 0)
        return std::nullopt;
    return at;
}

// The ELF class, byte order and machine a file was built for, which the
// linker takes from the cache only when they are the program's own.
std::optional<std::string> ElfKind(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    char header[20];
    if (!in.read(header, sizeof header) || std::memcmp(header, "\x7f" "ELF", 4) != 0)
        return std::nullopt;
    return std::string{header[4], header[5], header[18], header[19]};
}

}  // namespace

std::vector<std::filesystem::path> LinkerCacheEntries(const std::string &fileName, const std::filesystem::path &cache)
{
    std::ifstream in(cache, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<std::size_t> start = NewPart(bytes);
    if (!start)
        return {};
    const std::string part = bytes.substr(*start);
    const std::size_t count = ReadWord(part, 20);
    if (count > (part.size() - NewHeaderSize) / NewEntrySize)
        return {};

    const std::optional<std::string> ownKind = ElfKind("/proc/self/exe");
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = NewHeaderSize + i * NewEntrySize;
        if (TextAt(part, ReadWord(part, entry + 4)) != fileName)
            continue;
        const std::optional<std::string> file = TextAt(part, ReadWord(part, entry + 8));
        if (file && !file->empty() && (!ownKind || ElfKind(*file) == ownKind))
            files.emplace_back(*file);
    }
    return files;
}
