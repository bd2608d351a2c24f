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

// Reads a whole file; false when it cannot be opened or read.
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out);

} // namespace qelmar::resources
