#include "FileValues.h"

#include "WorkerTeam.h"
#include "playback/LargePages.h"
#include "playback/LineEnds.h"
#include "playback/LineParser.h"
#include "playback/Playback.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Threads beyond this many add little: the reading is then bound by the
// memory's speed.
constexpr unsigned MostThreads = 8;
constexpr size_t SlicesAThread = 4;

// `array` resized to `rows` of `columns`, its memory in large pages where
// the system gives them.
template <typename T> void ResizeInLargePages(ResultArray<T> &array, uint64_t rows, size_t columns)
{
    array.Resize(rows, columns);
    AskForLargePages(array.Get(), static_cast<size_t>(rows * columns * sizeof(T)));
}

}  // namespace

FileValues::FileValues(const std::string &path, const FileReading &how)
    : path_(path), file_(path), sliceBytes_(std::max<size_t>(how.sliceBytes, 1))
{
    const unsigned threads = how.threads ? how.threads : WorkerTeam::MembersFor(file_.Size(), sliceBytes_, MostThreads);
    // Several slices a thread, taken in turn by whichever thread is free:
    // on a virtual machine one processor may run at half another's speed
    // from moment to moment, and with a slice each the others would wait.
    slices_.resize(threads > 1 ? threads * SlicesAThread : 1);
    if (threads > 1)
        team_ = std::make_unique<WorkerTeam>(threads);
    while (ReadPiece()) {
        MakeRoom(lines_ + PlanPiece());
        ParsePiece();
    }
    Finish();
}

FileValues::~FileValues() = default;

template <typename Step> void FileValues::ForEachSlice(Step &&step)
{
    if (!team_) {
        step(slices_[0]);
        return;
    }
    std::atomic<size_t> next = 0;
    team_->Run([&](unsigned) {
        for (size_t i = next++; i < slices_.size(); i = next++)
            step(slices_[i]);
    });
}

bool FileValues::ReadPiece()
{
    if (ended_)
        return false;
    // What follows the last piece's last whole line begins this one.
    carried_ = textEnd_ - carryFrom_;
    if (carried_)
        std::memmove(buffer_.get(), buffer_.get() + carryFrom_, carried_);
    const size_t needed = carried_ + slices_.size() * sliceBytes_;
    if (needed > bufferBytes_) {
        // A line longer than a piece makes the buffer grow by its whole
        // length at least, so that it is read again only a few times.
        const size_t bytes = std::max(needed, bufferBytes_ + bufferBytes_ / 2);
        auto grown = std::make_unique_for_overwrite<char[]>(bytes);
        if (carried_)
            std::memcpy(grown.get(), buffer_.get(), carried_);
        buffer_ = std::move(grown);
        bufferBytes_ = bytes;
    }
    // Only the bytes the file had when it was opened are read: a file that
    // grows while being read is read as it was.
    uint64_t left = file_.Size() - std::min(fileOffset_, file_.Size());
    for (size_t i = 0; i < slices_.size(); ++i) {
        Slice &slice = slices_[i];
        slice.readFrom = carried_ + i * sliceBytes_;
        slice.wanted = static_cast<size_t>(std::min<uint64_t>(left, sliceBytes_));
        left -= slice.wanted;
        slice.from = i == 0 ? 0 : slice.readFrom;
    }
    ForEachSlice([&](Slice &slice) { ReadSlice(slice); });
    return true;
}

void FileValues::ReadSlice(Slice &slice)
{
    const uint64_t offset = fileOffset_ + (slice.readFrom - carried_);
    slice.got = 0;
    while (slice.got < slice.wanted) {
        const size_t got = file_.ReadAt(offset + slice.got, buffer_.get() + slice.readFrom + slice.got,
                                        slice.wanted - slice.got);
        if (got == 0)
            break;
        slice.got += got;
    }
    // Nothing after a NUL is text.
    const char *read = buffer_.get() + slice.readFrom;
    const void *nul = std::memchr(read, '\0', slice.got);
    slice.nul = nul != nullptr;
    slice.to = nul ? static_cast<size_t>(static_cast<const char *>(nul) - buffer_.get()) : slice.readFrom + slice.got;
    slice.ends.clear();
    ForEachLineEnd(buffer_.get() + slice.from, slice.to - slice.from,
                   [&](uint64_t end) { slice.ends.push_back(slice.from + static_cast<size_t>(end)); });
}

uint64_t FileValues::PlanPiece()
{
    // The text runs on through the slices until one is not full: it ends
    // at a NUL, or short of what was asked for (a file that shrank while
    // being read), or at the file's end. The slices after it hold no text.
    size_t used = 0;
    while (used < slices_.size()) {
        const Slice &slice = slices_[used++];
        fileOffset_ += slice.got;
        textEnd_ = slice.to;
        if (slice.nul || slice.got < slice.wanted)
            ended_ = true;
        if (slice.to < slice.readFrom + sliceBytes_)
            break;
    }
    if (fileOffset_ >= file_.Size())
        ended_ = true;
    for (size_t i = used; i < slices_.size(); ++i)
        slices_[i].ends.clear();

    const char *text = buffer_.get();
    // A CR that ends one slice and an LF that starts the next are one line
    // end, the CR's.
    for (size_t i = 1; i < used; ++i) {
        Slice &slice = slices_[i];
        if (!slice.ends.empty() && slice.ends.front() == slice.from && text[slice.from] == '\n' &&
            text[slice.from - 1] == '\r')
            slice.ends.erase(slice.ends.begin());
    }
    // A CR at the end of what was read may be the first half of a CR LF:
    // its line waits for the next piece. Once the text has ended, what
    // follows the last line end is the last line, which needs no end.
    const auto lastWithEnds = [&]() -> Slice * {
        for (size_t i = used; i-- > 0;)
            if (!slices_[i].ends.empty())
                return &slices_[i];
        return nullptr;
    };
    Slice *last = lastWithEnds();
    if (!ended_ && last && last->ends.back() == textEnd_ - 1 && text[textEnd_ - 1] == '\r') {
        last->ends.pop_back();
        last = lastWithEnds();
    }
    const size_t afterLastEnd = last ? NextLineStart(text, textEnd_, last->ends.back()) : 0;
    if (ended_ && afterLastEnd < textEnd_)
        slices_[used - 1].ends.push_back(textEnd_);

    // Each slice's lines follow on from the rows before it.
    uint64_t row = lines_;
    size_t lineStart = 0;
    for (size_t i = 0; i < slices_.size(); ++i) {
        Slice &slice = slices_[i];
        slice.firstRow = row;
        slice.lineStart = lineStart;
        row += slice.ends.size();
        if (!slice.ends.empty() && slice.ends.back() < textEnd_)
            lineStart = NextLineStart(text, textEnd_, slice.ends.back());
    }
    carryFrom_ = afterLastEnd;
    return row - lines_;
}

void FileValues::MakeRoom(uint64_t rows)
{
    if (rows <= capacity_)
        return;
    // The first piece tells how long a line is, and so about how many the
    // file holds: room for those is asked for at once, and grows by half
    // when the file holds more. Room never touched costs no memory, and
    // what is left over is given back at the end.
    uint64_t room = std::max(rows, capacity_ + capacity_ / 2);
    if (capacity_ == 0 && rows > 0 && textEnd_ > 0) {
        const uint64_t bytesALine = std::max<uint64_t>(textEnd_ / rows, 1);
        room = std::max(room, file_.Size() / bytesALine + file_.Size() / bytesALine / 16 + 16);
    }
    // Every line but the last has a line end, so no file has more lines
    // than bytes and one.
    room = std::max(rows, std::min(room, file_.Size() + 1));
    ResizeInLargePages(counts_, room, 1);
    if (width_ > 0)
        ResizeInLargePages(values_, room, width_);
    capacity_ = room;
}

void FileValues::ParsePiece()
{
    for (;;) {
        ForEachSlice([&](Slice &slice) { ParseSlice(slice); });
        size_t most = 0;
        const Slice *tooLong = nullptr;
        for (const Slice &slice : slices_) {
            most = std::max(most, slice.mostValues);
            if (slice.tooLongValues && !tooLong)
                tooLong = &slice;
        }
        if (tooLong)
            throw CallError(TARVEX_ERROR_FILE, LineTooLongMessage(path_, tooLong->tooLongRow + 1, tooLong->tooLongValues),
                            path_, tooLong->tooLongRow + 1);
        widest_ = std::max(widest_, most);
        if (most <= width_)
            break;
        // A line did not fit its row: the rows grow, at least twice as wide,
        // so that a file whose lines grow one by one moves its rows only a
        // few times, and the piece is parsed again.
        const size_t wider = std::min(std::max(most, width_ * 2), MostValuesPerLine);
        Widen(lines_, width_, wider);
        width_ = wider;
    }
    for (const Slice &slice : slices_)
        lines_ += slice.ends.size();
}

void FileValues::ParseSlice(Slice &slice) const
{
    const char *text = buffer_.get();
    slice.mostValues = 0;
    slice.tooLongValues = 0;
    uint64_t row = slice.firstRow;
    size_t start = slice.lineStart;
    for (const size_t end : slice.ends) {
        const std::string_view line(text + start, end - start);
        uint16_t *values = width_ ? Row(row, width_) : nullptr;
        const size_t count = ParseLine(line, values, width_);
        if (count < width_)
            std::fill(values + count, values + width_, uint16_t{0});
        if (count > MostValuesPerLine && !slice.tooLongValues) {
            slice.tooLongRow = row;
            slice.tooLongValues = count;
        }
        slice.mostValues = std::max(slice.mostValues, count);
        counts_.Get()[row] = static_cast<uint32_t>(count);
        ++row;
        if (end < textEnd_)
            start = NextLineStart(text, textEnd_, end);
    }
}

void FileValues::Widen(uint64_t filled, size_t from, size_t to)
{
    ResizeInLargePages(values_, capacity_, to);
    // From the last row back, so that no row is overwritten before it moves.
    for (uint64_t i = filled; i-- > 0;) {
        std::memmove(Row(i, to), Row(i, from), from * sizeof(uint16_t));
        std::fill(Row(i, to) + from, Row(i, to) + to, uint16_t{0});
    }
}

void FileValues::Finish()
{
    if (widest_ < width_)
        for (uint64_t i = 1; i < lines_; ++i)
            std::memmove(Row(i, widest_), Row(i, width_), widest_ * sizeof(uint16_t));
    values_.Resize(lines_, widest_);
    counts_.Resize(lines_, 1);
}
