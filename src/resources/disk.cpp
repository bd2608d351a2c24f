/*
 * Maps logical file names onto real paths and reads files from disk. `split_logical_name` breaks a
 * name into components. `path_on_disk` walks those components from `base` or from the root, and
 * resolves each through `find_child`: first the exact spelling, then the UTF-8 spelling, then a
 * case-insensitive scan of the folder. `find_on_disk` keeps a result only when it exists.
 * `read_whole_file` and `working_folder_writable` are separate POSIX helpers.
 */
#include "resources/disk.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/sjis.h"

namespace qelmar::resources {
namespace fs = std::filesystem;

std::vector<std::string> split_logical_name(std::string_view name) {
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < name.size();) {
        // A separator byte splits the name only when it is a one-byte character, so a trail byte
        // equal to '\' inside a double-byte character stays in its component.
        size_t n = sjis_char_len(name, i);
        if (n == 1 && (name[i] == '\\' || name[i] == '/')) {
            // Empty components are dropped, so "\CG\\Bg01.PNG" gives {"CG", "Bg01.PNG"}: the
            // leading separator and the doubled one add nothing.
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // component is built.
            current.clear();
        } else {
            current.append(name.substr(i, n));
        }
        i += n;
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

namespace {

// Only A–Z are folded. Bytes of 0x80 and above must match exactly, so double-byte characters
// compare byte for byte, and names of different lengths never match.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::optional<fs::path> find_child(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    // The exact spelling is tried first, so it wins when several entries differ only in case.
    if (fs::exists(folder / component, ec)) return folder / component;
    std::string utf8 = sjis_to_utf8(component);
    // When the conversion changes nothing (a pure ASCII name), the second lookup is skipped.
    if (utf8 != component && fs::exists(folder / utf8, ec)) return folder / utf8;
    // Shift-JIS names may hold ASCII letters inside double-byte characters only as trail bytes,
    // which both spellings share, so a plain ASCII comparison of each spelling is exact enough.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // The first entry in directory order that matches either spelling is returned. A missing
        // or unreadable folder sets `ec`, which ends the scan with no match.
        if (ascii_iequal(entry, component) || ascii_iequal(entry, utf8)) return it->path();
    }
    return std::nullopt;
}

} // namespace

fs::path path_on_disk(const fs::path& base, std::string_view name) {
    // The leading separator is read from the raw name, because `split_logical_name` drops the
    // empty first component that would show it.
    bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
    fs::path current = absolute ? fs::path("/") : base;
    for (const std::string& component : split_logical_name(name)) {
        if (component == ".") continue;
        if (component == "..") {
            // ".." is lexical: no links are resolved, and the parent of "/" is "/" itself.
            current = current.parent_path();
            continue;
        }
        auto next = find_child(current, component);
        // A component that is not found is appended in UTF-8. Every later component is then looked
        // up inside a folder that does not exist, so each of them is appended as converted too.
        current = next ? *next : current / sjis_to_utf8(component);
    }
    return current;
}

std::optional<fs::path> find_on_disk(const fs::path& base, std::string_view name) {
    fs::path path = path_on_disk(base, name);
    std::error_code ec;
    // An error from `exists` counts as not found.
    if (!fs::exists(path, ec)) return std::nullopt;
    return path;
}

ReadStatus read_whole_file(const fs::path& path, std::vector<uint8_t>& out) {
    out.clear();
    // Without blocking: a FIFO would wait for a writer in open. Only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadStatus::CannotOpen;
    struct stat st;
    ReadStatus status = ReadStatus::Ok;
    // `fstat` on the open descriptor checks the same file that is then read. Directories, FIFOs
    // and devices all give CannotOpen.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = ReadStatus::CannotOpen;
    } else if (st.st_size > 0x7FFFFFFF) {
        status = ReadStatus::NoMemory;
    } else {
        try {
            out.resize(size_t(st.st_size));
        } catch (const std::bad_alloc&) {
            status = ReadStatus::NoMemory;
        }
        // The loop runs only while the status is Ok, so a failed allocation skips reading. An
        // empty file gives Ok with an empty `out`.
        for (size_t done = 0; status == ReadStatus::Ok && done < out.size();) {
            ssize_t got = ::read(fd, out.data() + done, out.size() - done);
            // An interrupted read is retried. A return of 0 before the buffer is full means the
            // file shrank, which gives ShortRead.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) status = ReadStatus::ShortRead;
            else done += size_t(got);
        }
    }
    ::close(fd);
    // Any failure leaves `out` empty, so callers never see partial data.
    if (status != ReadStatus::Ok) out.clear();
    return status;
}

bool working_folder_writable(const fs::path& folder) {
    // `mkstemp` replaces the trailing XXXXXX in place, which is why it is given the string's
    // writable buffer.
    std::string name = (folder / "iniXXXXXX").string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.c_str());
    // The probe file is closed and unlinked at once, so a successful check leaves nothing behind.
    return true;
}

} // namespace qelmar::resources
