// A waveform file's values as tarvex_read hands them out: a row a line, as
// wide as the widest line, each line's values followed by zeros, and each
// line's count of values.
//
// The file is read a piece at a time, never held whole: each piece is read,
// split into its lines by the loader's rules and parsed by the player's
// parser, shared among a few threads, each its own slice of the piece.
#pragma once

#include "ResultMemory.h"
#include "playback/DataFileReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WorkerTeam;

// How a file is read: the bytes of each slice a thread takes of a piece,
// and how many threads (0: one for each processor, up to 8, and fewer for
// a small file).
// Tests make the slices a few bytes long, so that lines and line ends meet
// the slices' and pieces' edges.
struct FileReading {
    size_t sliceBytes = 512 * 1024;
    unsigned threads = 0;
};

class FileValues {
public:
    // Reads the file at `path` (UTF-8). Throws std::runtime_error naming the
    // file when it cannot be opened or read, and CallError (TARVEX_ERROR_FILE,
    // naming `path` and the line) at the first line of more values than the
    // player plays.
    explicit FileValues(const std::string &path, const FileReading &how = {});
    ~FileValues();
    FileValues(const FileValues &) = delete;
    FileValues &operator=(const FileValues &) = delete;

    uint64_t Lines() const { return lines_; }
    size_t Widest() const { return widest_; }
    // The caller's from now on: null when no line yields a value, or when
    // the file has no lines.
    uint16_t *ReleaseValues() { return values_.Release(); }
    uint32_t *ReleaseCounts() { return counts_.Release(); }

private:
    // One thread's share of a piece: the bytes it read and looked through,
    // the line ends it found there (offsets in the piece's buffer), and
    // what parsing those lines found.
    struct Slice {
        size_t readFrom = 0, wanted = 0, got = 0;
        size_t from = 0, to = 0;  // the bytes looked through: its own, and the carried ones for the first
        bool nul = false;         // the text ends at `to`, at a NUL
        std::vector<size_t> ends;
        size_t lineStart = 0;     // where the first of its lines starts
        uint64_t firstRow = 0;
        size_t mostValues = 0;    // the most values a line of it yields
        // The first of its lines to yield more values than the player
        // plays, if one does: its row and its values (0: none does).
        uint64_t tooLongRow = 0;
        size_t tooLongValues = 0;
    };

    // Reads the next piece into the buffer after the carried bytes and
    // finds its line ends; returns false once the text has ended.
    bool ReadPiece();
    void ReadSlice(Slice &slice);
    // The piece's whole lines, counted from row `lines_`; the bytes after
    // them carried to the next piece. Returns the piece's lines.
    uint64_t PlanPiece();
    void ParseSlice(Slice &slice) const;
    // Parses the piece's lines into their rows, widening the rows while a
    // line does not fit.
    void ParsePiece();
    // Runs step(slice) for every slice, each on its own thread.
    template <typename Step> void ForEachSlice(Step &&step);

    void MakeRoom(uint64_t rows);
    uint16_t *Row(uint64_t line, size_t width) const { return values_.Get() + line * width; }
    // Rows [0, filled) moved from `from` values apart to `to` apart, the
    // columns added zero.
    void Widen(uint64_t filled, size_t from, size_t to);
    // Every row cut from the rows' width to the widest line's, and the room
    // beyond the last row given back.
    void Finish();

    std::string path_;
    DataFileReader file_;
    uint64_t fileOffset_ = 0;
    bool ended_ = false;  // the text has ended: the file's end, a NUL, or a file that shrank
    size_t sliceBytes_;
    std::unique_ptr<WorkerTeam> team_;
    std::vector<Slice> slices_;
    std::unique_ptr<char[]> buffer_;
    size_t bufferBytes_ = 0;
    size_t carried_ = 0;  // bytes of a line begun in the last piece, at the buffer's start
    size_t textEnd_ = 0;  // where the piece's text ends in the buffer
    size_t carryFrom_ = 0; // where the bytes after its last whole line start

    ResultArray<uint16_t> values_{0, 0};
    ResultArray<uint32_t> counts_{0, 0};
    uint64_t capacity_ = 0;  // rows the arrays have room for
    size_t width_ = 0;       // values a row while reading
    uint64_t lines_ = 0;
    size_t widest_ = 0;
};
