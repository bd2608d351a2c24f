/*
 * Writes a file through a temporary name in the same folder, which is then renamed over the
 * target. mkstemp makes the name unique. The temporary is given mode 0644, flushed, closed and
 * renamed, and the folder is flushed so that the rename survives a power loss.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace qelmar::platform {
namespace {

bool write_all(int fd, std::span<const uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // An interrupted write is retried; a short write continues from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                           bool flush) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = write_all(fd, data) && ::fchmod(fd, 0644) == 0 && (!flush || ::fsync(fd) == 0);
    // Close always runs, and a failed close fails the write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // Unlinking may change errno, so the first failure's errno is kept for the caller.
        int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // A failed folder flush is ignored, since the rename has already taken place.
    int dir = flush ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace qelmar::platform
