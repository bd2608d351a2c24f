// Writing a file so that a crash or power loss never leaves half of it: a temporary name in the
// same folder, flushed, renamed into place, and the folder flushed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace qelmar::platform {

bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> data);
inline bool write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    return write_file_atomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace qelmar::platform
