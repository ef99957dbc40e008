#include "WaveformFile.h"

#include "DataFileReader.h"
#include "LargePages.h"
#include "LineEnds.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

std::string Quoted(const std::string &fileName) { return '"' + fileName + '"'; }

[[noreturn]] void ThrowOutOfMemory(const std::string &fileName, uint64_t size)
{
    throw std::runtime_error("Not enough memory to load the data file " + Quoted(fileName) + " (" +
                             std::to_string(size) + " bytes).");
}

// The file is read a piece at a time into the text's last piece, which
// stays in the processor's cache, and copied from there to its place; the
// last piece is then read straight into place. All but that piece of the
// text's memory is thus first touched by the program alone, never by the
// system's copy: on virtual machines where each first touch of a page, by
// either, is costly, that saves a quarter of the time to load a large file.
// Borrowing the text's own memory for the piece keeps a load's peak to the
// text and its line ends.
constexpr uint64_t ReadPiece = 64 * 1024;

// Reads from `file` into text[from, to); returns how many bytes it got.
uint64_t ReadInto(DataFileReader &file, char *text, uint64_t from, uint64_t to)
{
    uint64_t read = from;
    while (read < to) {
        const size_t got = file.Read(text + read, static_cast<size_t>(to - read));
        if (got == 0)
            break;
        read += got;
    }
    return read - from;
}

// Reads up to `size` bytes into `text`; returns how many it got.
uint64_t ReadInPieces(DataFileReader &file, char *text, uint64_t size)
{
    const uint64_t lastPiece = size > ReadPiece ? size - ReadPiece : 0;
    uint64_t read = 0;
    while (read < lastPiece) {
        const uint64_t wanted = std::min(ReadPiece, lastPiece - read);
        const uint64_t got = ReadInto(file, text, lastPiece, lastPiece + wanted);
        std::memcpy(text + read, text + lastPiece, static_cast<size_t>(got));
        read += got;
        if (got < wanted)
            return read;  // the file ended early
    }
    return read + ReadInto(file, text, read, size);
}

}

WaveformFile WaveformFile::Load(const std::string &fileName)
{
    WaveformFile loaded;
    loaded.fileName_ = fileName;

    DataFileReader file(fileName);
    const uint64_t size = file.Size();
    // A file bigger than this build can address is refused before anything
    // is allocated for it: its size narrowed to the build's would ask for a
    // smaller buffer than the reading then fills.
    const std::optional<size_t> bytes = AddressableSize<size_t>(size);
    if (!bytes)
        ThrowOutOfMemory(fileName, size);

    uint64_t read = 0;
    try {
        loaded.text_ = std::make_unique_for_overwrite<char[]>(*bytes);
        AskForLargePages(loaded.text_.get(), *bytes);
        read = ReadInPieces(file, loaded.text_.get(), size);
    } catch (const std::bad_alloc &) {
        ThrowOutOfMemory(fileName, size);
    }

    // A file that shrank while being read ends where the reading did.
    loaded.Finish(read, size);
    return loaded;
}

WaveformFile WaveformFile::ReadStream(const std::string &name, std::FILE *stream)
{
    WaveformFile loaded;
    loaded.fileName_ = name;
    // The text grows by doubling, so each byte is copied a few times at most.
    uint64_t capacity = ReadPiece;
    uint64_t read = 0;
    try {
        loaded.text_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity));
        for (;;) {
            if (read == capacity) {
                const std::optional<size_t> larger = AddressableSize<size_t>(capacity * 2);
                if (!larger)
                    ThrowOutOfMemory(name, capacity * 2);
                auto grown = std::make_unique_for_overwrite<char[]>(*larger);
                AskForLargePages(grown.get(), *larger);
                std::memcpy(grown.get(), loaded.text_.get(), static_cast<size_t>(read));
                loaded.text_ = std::move(grown);
                capacity = *larger;
            }
            const size_t got = std::fread(loaded.text_.get() + read, 1, static_cast<size_t>(capacity - read), stream);
            read += got;
            if (got == 0 || std::feof(stream) || std::ferror(stream))
                break;
        }
    } catch (const std::bad_alloc &) {
        ThrowOutOfMemory(name, capacity * 2);
    }
    if (std::ferror(stream))
        ThrowDataFileError("Cannot read", name, std::generic_category().message(errno));
    loaded.Finish(read, read);
    return loaded;
}

WaveformFile WaveformFile::FromText(const std::string &name, std::string_view text)
{
    WaveformFile loaded;
    loaded.fileName_ = name;
    try {
        loaded.text_ = std::make_unique_for_overwrite<char[]>(text.size());
    } catch (const std::bad_alloc &) {
        ThrowOutOfMemory(name, text.size());
    }
    std::memcpy(loaded.text_.get(), text.data(), text.size());
    loaded.Finish(text.size(), text.size());
    return loaded;
}

void WaveformFile::Finish(uint64_t read, uint64_t size)
{
    // Nothing after a NUL is text.
    const void *nul = std::memchr(text_.get(), '\0', static_cast<size_t>(read));
    textSize_ = nul ? static_cast<uint64_t>(static_cast<const char *>(nul) - text_.get()) : read;
    try {
        FindLineEnds();
    } catch (const std::bad_alloc &) {
        ThrowOutOfMemory(fileName_, size);
    } catch (const std::length_error &) {
        ThrowOutOfMemory(fileName_, size);
    }
}

void WaveformFile::FindLineEnds()
{
    // Counted first, so the offsets are allocated once at their final size.
    uint64_t lines = 0;
    uint64_t afterLastEnd = 0;
    ForEachLineEnd(text_.get(), textSize_, [&](uint64_t end) {
        ++lines;
        afterLastEnd = NextLineStart(end);
    });
    // Text after the last line end is the last line, which needs no end.
    const bool unterminatedLast = afterLastEnd < textSize_;
    if (unterminatedLast)
        ++lines;

    lineEnds_.reserve(lines);
    ForEachLineEnd(text_.get(), textSize_, [&](uint64_t end) { lineEnds_.push_back(end); });
    if (unterminatedLast)
        lineEnds_.push_back(textSize_);
}

void WaveformFile::ThrowNoSuchLine(uint64_t index) const
{
    if (lineEnds_.empty())
        throw std::out_of_range("The data file " + Quoted(fileName_) + " has no lines.");
    throw std::out_of_range("The data file " + Quoted(fileName_) + " has no line " + std::to_string(index + 1) +
                            "; it has " + std::to_string(lineEnds_.size()) + ".");
}
