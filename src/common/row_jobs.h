// Row-sliced work: composition, scaling and image operations hand the rows of a picture to a
// pool of worker threads (display::WorkerPool), each worker taking one even slice. Code below the
// display sees only this interface.
#pragma once

#include <cstdint>
#include <functional>

namespace qelmar {

// The work for the rows [first, end) of one slice; slices never share a row.
using RowJob = std::function<void(int first, int end)>;

class RowJobs {
  public:
    virtual ~RowJobs() = default;
    // Splits the rows [first, end) evenly among the workers, runs `job` on every slice and
    // returns when all slices are done.
    virtual void run(int first, int end, const RowJob& job) = 0;
};

// Below this many pixels, waking the workers costs more than the work itself.
inline constexpr int64_t kSmallRowJobPixels = 16384;

// Runs `job` over the rows [first, end) of `width` pixels each: on the workers when there are any
// and the job has at least `small` pixels, otherwise on the calling thread.
inline void run_rows(RowJobs* jobs, int first, int end, int64_t width, const RowJob& job,
                     int64_t small = kSmallRowJobPixels) {
    if (end <= first) return;
    if (jobs && int64_t(end - first) * width >= small)
        jobs->run(first, end, job);
    else
        job(first, end);
}

} // namespace qelmar
