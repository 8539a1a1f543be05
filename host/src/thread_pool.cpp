// The host's persistent worker threads: the pool, its size, and the row
// ranges large pixel utilities are split into.
#include "host_private.h"

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>

namespace lumora::host {

namespace {

// The pool and worker number of the calling thread, if it is a pool worker.
thread_local const ThreadPool* t_pool = nullptr;
// -1 on threads outside any pool; together with t_pool it lets run tell that it was called from
// one of its own workers.
thread_local int t_worker = -1;

}  // namespace

// ---- pool ----------------------------------------------------------------------

ThreadStartError::ThreadStartError(int wanted, int started, const std::string& reason)
    : HostError("cannot start " + std::to_string(wanted) +
                (wanted == 1 ? " worker thread" : " worker threads") + ": the system started " +
                std::to_string(started) + " (" + reason + ")"),
      wanted_(wanted),
      started_(started) {}

// A count below 1 becomes 1. If a thread fails to start, the ones already running are stopped and
// joined before the error leaves. A system_error is reported as ThreadStartError with how many
// threads started.
ThreadPool::ThreadPool(int threads) {
    if (threads < 1) threads = 1;
    workers_.reserve(static_cast<std::size_t>(threads));
    auto stopStarted = [&] {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    };
    try {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
    } catch (const std::system_error& e) {
        stopStarted();
        throw ThreadStartError(threads, static_cast<int>(workers_.size()), e.code().message());
    } catch (...) {
        stopStarted();
        throw;
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void ThreadPool::run(long n, const Task& task) {
    if (n <= 0) return;
    // From a worker, waiting on runMutex_ or done_ could mean waiting on itself, so the calls run
    // here with its own worker number.
    if (t_pool == this) {  // nested: the worker does the whole job itself
        for (long i = 0; i < n; ++i) task(i, t_worker);
        return;
    }
    std::lock_guard job(runMutex_);
    std::unique_lock lock(mutex_);
    task_ = &task;
    n_ = n;
    next_.store(0);
    finished_ = 0;
    // Workers wait for generation_ to change, so this bump, made under mutex_ after every job
    // field is set, is what releases them.
    ++generation_;
    wake_.notify_all();
    // busy_ must be zero too: a worker that joined late may still hold a pointer to task, which
    // the caller owns, until it leaves.
    done_.wait(lock, [&] { return finished_ == n_ && busy_ == 0; });
    task_ = nullptr;
    n_ = 0;
}

void ThreadPool::work(int index) {
    t_pool = this;
    t_worker = index;
    unsigned long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (task_ == nullptr) continue;  // woke after that job had ended
        const Task* task = task_;
        long n = n_;
        ++busy_;
        lock.unlock();
        long done = 0;
        // fetch_add hands each index to exactly one worker, outside the lock. A worker that joins
        // after the indices are used up gets i >= n and adds nothing.
        for (long i = next_.fetch_add(1); i < n; i = next_.fetch_add(1)) {
            (*task)(i, index);
            ++done;
        }
        lock.lock();
        finished_ += done;
        --busy_;
        if (finished_ == n_ && busy_ == 0) done_.notify_all();
    }
}

// ---- host side -------------------------------------------------------------------

void HostTables::setThreads(int n) {
    // Only the count and the pool pointer change here; pool() builds a pool of the new size on
    // next use.
    if (n < 1) throw HostError("thread count must be at least 1, not " + std::to_string(n));
    std::unique_ptr<ThreadPool> old;
    {
        std::lock_guard lock(poolMutex_);
        threads_ = n;
        old = std::move(pool_);
    }
}  // the old pool joins here, outside the lock

int HostTables::threads() const {
    std::lock_guard lock(poolMutex_);
    return threads_;
}

void forRowRanges(HostTables& host, long long rows, std::size_t bytes,
                  const std::function<void(long long, long long)>& body) {
    // At most one piece per 4 MiB and four pieces per worker. Example: 1000 rows over 40 MiB with
    // 2 threads give min(1000, 10, 8) = 8 pieces, with piece 0 covering rows 0 to 125. The bounds
    // rows*i/pieces meet end to end, and the last one is rows.
    constexpr std::size_t kBytesPerPiece = std::size_t{4} << 20;
    long long pieces = std::min<long long>(rows, static_cast<long long>(bytes / kBytesPerPiece));
    pieces = std::min<long long>(pieces, 4LL * host.threads());
    // Under 8 MiB the body runs once here, also for zero rows.
    if (pieces <= 1) {
        body(0, rows);
        return;
    }
    host.pool().run(static_cast<long>(pieces),
                    [&](long i, int) { body(rows * i / pieces, rows * (i + 1) / pieces); });
}

ThreadPool& HostTables::pool() {
    std::lock_guard lock(poolMutex_);
    // Built lazily under poolMutex_, so the first call pays for starting the threads.
    if (!pool_) pool_ = std::make_unique<ThreadPool>(threads_);
    return *pool_;
}

}  // namespace lumora::host
