// Named process-wide locks in place of named mutexes: a lock file held with flock, released when
// the holder ends (also when it crashes).
#pragma once

#include <memory>
#include <string_view>

namespace qelmar::platform {

class InstanceLock {
  public:
    // Takes the lock `name`; nullptr when another process holds it (or the lock file cannot be
    // made). With `wait` the call blocks until the other holder lets go.
    static std::unique_ptr<InstanceLock> acquire(std::string_view name, bool wait = false);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace qelmar::platform
