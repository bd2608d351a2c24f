/*
 * Runs a row job over the range from first to end, split into count_ even slices, one for each
 * worker, with the calling thread doing slice 0. run publishes the job and range under the mutex,
 * raises generation_ and wakes the workers. Each worker runs its slice and decrements busy_, and
 * the last one signals done_. run returns only once busy_ is 0, so job_ may safely point at the
 * caller's job, which lives only for the call.
 */
#include "display/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace qelmar::display {

std::unique_ptr<WorkerPool> WorkerPool::start(int count) {
    std::unique_ptr<WorkerPool> pool(new WorkerPool);
    // A count of 0 or less still gives one worker, which starts no thread.
    pool->count_ = std::max(count, 1);
    try {
        // The submitting thread works the first slice itself.
        for (int k = 1; k < pool->count_; ++k)
            pool->threads_.emplace_back(&WorkerPool::work, pool.get(), k);
    } catch (const std::system_error&) {
        // Dropping the pool here runs the destructor, which sets stopping_ and joins each thread
        // already started.
        return nullptr; // the destructor stops the workers already started
    }
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::run(int first, int end, const RowJob& job) {
    if (end <= first) return;
    // Without threads the whole range runs inline on the caller.
    if (threads_.empty()) return job(first, end);
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        first_ = first;
        end_ = end;
        busy_ = int(threads_.size());
        // A new generation lets each worker take each job exactly once; a spurious wake-up with an
        // unchanged generation keeps it waiting.
        ++generation_;
    }
    wake_.notify_all();
    run_slice(0, first, end, job);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    // job_ is cleared under the lock, after every worker has finished with it.
    job_ = nullptr;
}

// Worker k takes rows first + k × n / N up to first + (k + 1) × n / N.
void WorkerPool::run_slice(int number, int first, int end, const RowJob& job) const {
    // 64-bit arithmetic keeps number × n from overflowing. Example: 100 rows on 3 workers give
    // slices 0–33, 33–66 and 66–100.
    const int64_t n = end - first, count = size();
    const int begin = first + int(number * n / count);
    const int stop = first + int((number + 1) * n / count);
    if (begin < stop) job(begin, stop);
}

void WorkerPool::work(int number) {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        // Recording the generation before unlocking means a job handed out later is still seen at
        // the next wait.
        seen = generation_;
        const int first = first_, end = end_;
        // The reference stays valid because run waits for busy_ to reach 0 before returning.
        const RowJob& job = *job_;
        lock.unlock();
        run_slice(number, first, end, job);
        lock.lock();
        if (--busy_ == 0) done_.notify_one();
    }
}

} // namespace qelmar::display
