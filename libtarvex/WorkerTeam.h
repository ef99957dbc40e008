// A few threads that run one piece of work at a time, each its own share:
// for reading a large file on every processor. The threads start once and
// wait between pieces, as starting them anew for each would cost more than
// a small piece of work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerTeam {
public:
    // A team of `members` (at least 1): the calling thread and
    // members - 1 threads of their own.
    explicit WorkerTeam(unsigned members);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    unsigned Members() const { return members_; }

    // Runs work(member) once for each member from 0 to Members() - 1, 0 on
    // the calling thread, and returns when all have finished. When any of
    // them throws, the first exception is thrown here once all have
    // finished.
    void Run(const std::function<void(unsigned)> &work);

    // How many members to read `bytes` with: one for each processor, up to
    // `most`, and one for each `bytesEach`, so that a small file is read
    // on the calling thread alone.
    static unsigned MembersFor(uint64_t bytes, uint64_t bytesEach, unsigned most);

private:
    void Serve(unsigned member);
    void Leave();
    void RunShare(unsigned member);

    const unsigned members_;
    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    const std::function<void(unsigned)> *work_ = nullptr;
    uint64_t round_ = 0;      // counts the pieces of work handed out
    unsigned unfinished_ = 0; // members still at this round's work
    bool leaving_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};
