// The host's persistent worker threads, behind "PF Iterate8 Suite".
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora::host {

class Host;

// Runs body(first, last) over the row range [0, rows) in pieces on the host's
// workers when the work is large enough to pay for it (`bytes` in all),
// else on the calling thread. The body must not throw.
void forRowRanges(Host& host, long long rows, std::size_t bytes,
                  const std::function<void(long long first, long long last)>& body);

class ThreadPool {
public:
    using Task = std::function<void(long index, int thread)>;

    explicit ThreadPool(int threads);
    ~ThreadPool();  // lets the workers finish and joins them
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()); }

    // Calls task(i, thread) for i = 0..n-1 on the workers (thread is the
    // worker's number, 0..size()-1) and returns when every call has returned.
    // The task must not throw. One job runs at a time; a second caller waits.
    // Called from one of this pool's workers, the calls run inline on that
    // worker, in index order, so nesting never deadlocks.
    void run(long n, const Task& task);

private:
    void work(int index);

    std::vector<std::thread> workers_;
    std::mutex runMutex_;  // one job at a time

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Task* task_ = nullptr;
    long n_ = 0;
    std::atomic<long> next_{0};
    long finished_ = 0;
    int busy_ = 0;  // workers inside the current job
    unsigned long generation_ = 0;
    bool stop_ = false;
};

}  // namespace lumora::host
