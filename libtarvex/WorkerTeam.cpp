/*
 * Runs one job at a time across a fixed set of threads, with member 0 being the calling thread.
 * Run publishes the job and a new round number under the mutex and wakes the waiting threads. It
 * then runs share 0 itself and waits until every member has counted itself finished. Each served
 * thread runs once for each new round. Leave wakes them all to exit and joins them.
 */
#include "WorkerTeam.h"

#include <algorithm>
#include <utility>

// A request for 0 members still yields one, the calling thread.
WorkerTeam::WorkerTeam(unsigned members) : members_(std::max(members, 1u))
{
    try {
        for (unsigned member = 1; member < members_; ++member)
            threads_.emplace_back([this, member] { Serve(member); });
    } catch (...) {
        // Joining here is needed because destroying a vector of joinable std::threads would
        // terminate the process.
        Leave();  // the threads started so far
        throw;
    }
}

WorkerTeam::~WorkerTeam() { Leave(); }

void WorkerTeam::Leave()
{
    {
        std::lock_guard lock(mutex_);
        leaving_ = true;
    }
    started_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
    threads_.clear();
}

unsigned WorkerTeam::MembersFor(uint64_t bytes, uint64_t bytesEach, unsigned most)
{
    const uint64_t processors = std::max(std::thread::hardware_concurrency(), 1u);
    // For example, 4.8 MB at 1 MB each gives 4, clamped to between 1 and the smaller of processor
    // count and `most`.
    return static_cast<unsigned>(std::clamp<uint64_t>(bytes / bytesEach, 1, std::min<uint64_t>(processors, most)));
}

void WorkerTeam::Run(const std::function<void(unsigned)> &work)
{
    {
        std::lock_guard lock(mutex_);
        work_ = &work;
        unfinished_ = members_;
        failure_ = nullptr;
        ++round_;
    }
    started_.notify_all();
    RunShare(0);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return unfinished_ == 0; });
    work_ = nullptr;
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerTeam::Serve(unsigned member)
{
    uint64_t served = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Comparing with the last round served lets a thread that wakes late still run its
            // round; Run cannot begin another round until this member has finished.
            started_.wait(lock, [&] { return leaving_ || round_ != served; });
            if (leaving_)
                return;
            served = round_;
        }
        RunShare(member);
    }
}

void WorkerTeam::RunShare(unsigned member)
{
    std::exception_ptr failure;
    try {
        (*work_)(member);
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (failure && !failure_)
        failure_ = failure;
    // The calling thread's share counts here too, so the last member of any thread wakes Run.
    if (--unfinished_ == 0)
        finished_.notify_one();
}
