#include "platform/instance_lock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "common/hash.h"

namespace qelmar::platform {

std::unique_ptr<InstanceLock> InstanceLock::acquire(std::string_view name, bool wait) {
    // The lock file is named by two hashes of the name, so any name gives a short, safe file name.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    char file[64];
    std::snprintf(file, sizeof file, "/qelmar-%08x%08x.lock", murmur2(name), crc32(name));
    int fd = ::open((folder + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

} // namespace qelmar::platform
