// Writing a file so that a crash or power loss never leaves half of it: a temporary name in the
// same folder, flushed, renamed into place, and the folder flushed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace qelmar::platform {

// False when the file could not be written (errno tells why; the old file is untouched).
// `flush` off skips both flushes: only for measuring what they cost.
bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                           bool flush = true);
inline bool write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    return write_file_atomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace qelmar::platform
