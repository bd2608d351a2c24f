#include "display/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace qelmar::display {

std::unique_ptr<WorkerPool> WorkerPool::start(int count) {
    std::unique_ptr<WorkerPool> pool(new WorkerPool);
    pool->count_ = count;
    try {
        for (int k = 0; k < count; ++k)
            pool->threads_.emplace_back(&WorkerPool::work, pool.get(), k);
    } catch (const std::system_error&) {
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
    std::unique_lock lock(mutex_);
    job_ = &job;
    first_ = first;
    end_ = end;
    busy_ = size();
    ++generation_;
    wake_.notify_all();
    done_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
}

void WorkerPool::work(int number) {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        // Worker k takes rows first + k × n / N up to first + (k + 1) × n / N.
        const int64_t n = end_ - first_, count = size();
        const int begin = first_ + int(number * n / count);
        const int end = first_ + int((number + 1) * n / count);
        const RowJob& job = *job_;
        lock.unlock();
        if (begin < end) job(begin, end);
        lock.lock();
        if (--busy_ == 0) done_.notify_one();
    }
}

} // namespace qelmar::display
