// Where a waveform file's lines end: each LF, each lone CR, and the CR of
// each CR LF. The one statement of those rules, for the loader, which
// holds the whole text, and for the C interface's reader, which reads it a
// piece at a time.
#pragma once

#include <cstdint>
#include <cstring>

namespace line_ends {

// The first `c` in [from, end), or end.
inline const char *Find(const char *from, const char *end, char c)
{
    const void *found = std::memchr(from, c, static_cast<size_t>(end - from));
    return found ? static_cast<const char *>(found) : end;
}

}  // namespace line_ends

// Calls onLineEnd with the offset of every line end in text[0, size): each
// LF, each lone CR, and the CR of each CR LF. LFs and CRs are looked for
// with memchr, which reads many bytes at a step, each kind ahead of the
// other: most files have no CR at all, which one search tells. A CR at
// text[size - 1] counts as a line end; whether an LF follows it is for
// the caller to know, who may hold more text.
template <typename OnLineEnd>
void ForEachLineEnd(const char *text, uint64_t size, OnLineEnd &&onLineEnd)
{
    using line_ends::Find;
    const char *end = text + size;
    const char *nextLf = Find(text, end, '\n');
    const char *nextCr = Find(text, end, '\r');
    while (nextLf != end || nextCr != end) {
        if (nextLf < nextCr) {
            onLineEnd(static_cast<uint64_t>(nextLf - text));
            nextLf = Find(nextLf + 1, end, '\n');
            continue;
        }
        onLineEnd(static_cast<uint64_t>(nextCr - text));
        const char *after = nextCr + 1;
        if (after != end && *after == '\n') {  // CR LF is one line end
            ++after;
            nextLf = Find(after, end, '\n');
        }
        nextCr = Find(after, end, '\r');
    }
}

// Where the line after the line end at text[end] starts, in a text of
// `size` bytes: past the LF of a CR LF, else past the end's one byte.
inline uint64_t NextLineStart(const char *text, uint64_t size, uint64_t end)
{
    const bool crlf = text[end] == '\r' && end + 1 < size && text[end + 1] == '\n';
    return end + (crlf ? 2 : 1);
}
