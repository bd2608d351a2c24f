// Logical file names on disk. Games name files as they were on Windows ("CG\Bg01.PNG" for
// cg/bg01.png): names are matched case-insensitively, component by component.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::resources {

// The components of a logical name, split at "\" and "/" (never inside a double-byte character).
std::vector<std::string> split_logical_name(std::string_view name);

// Finds an existing file or folder for a logical name: relative to `base`, or from the root when
// the name starts with a separator. Each component is matched exactly if possible, else without
// regard to ASCII case, also after converting it from Shift-JIS to UTF-8 (file names on Linux).
std::optional<std::filesystem::path> find_on_disk(const std::filesystem::path& base,
                                                  std::string_view name);

// The path on disk that a logical name gives relative to `base` (or from the root when it starts
// with a separator), for a file that may not exist yet: components that exist are matched as
// `find_on_disk` matches them, the others are taken as they are (in UTF-8). "." and ".." are
// taken lexically.
std::filesystem::path path_on_disk(const std::filesystem::path& base, std::string_view name);

enum class ReadStatus {
    Ok,
    CannotOpen,
    NoMemory, // too large for one buffer (2 GiB and more), or the allocation failed
    ShortRead,
};

// Reads a whole regular file (anything else, a FIFO or a device, cannot be opened).
ReadStatus read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>& out);
inline bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    return read_whole_file(path, out) == ReadStatus::Ok;
}

// Whether a new file can be created in the folder (a temporary one is made and removed again).
bool working_folder_writable(const std::filesystem::path& folder);

} // namespace qelmar::resources
