// The worker pool: a few threads that run row-sliced pixel jobs (composition, scaling, image
// operations). The submitting thread is one of the workers: it hands every other worker one even
// slice of the rows, works the first slice itself and waits until all slices are done, so jobs
// never overlap and workers never share a row. A pool of one worker starts no thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/row_jobs.h"

namespace qelmar::display {

class WorkerPool final : public RowJobs {
  public:
    // Starts `count` workers (at least one; `count` - 1 threads); nullptr when a thread cannot
    // be started.
    static std::unique_ptr<WorkerPool> start(int count);
    ~WorkerPool() override; // stops and joins the workers

    int size() const { return count_; }
    void run(int first, int end, const RowJob& job) override;

  private:
    WorkerPool() = default;
    void work(int number);
    void run_slice(int number, int first, int end, const RowJob& job) const;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    int count_ = 0;
    uint64_t generation_ = 0; // one more for every job handed out
    int busy_ = 0;            // workers still on the current job
    bool stopping_ = false;
    const RowJob* job_ = nullptr;
    int first_ = 0, end_ = 0;
};

} // namespace qelmar::display
