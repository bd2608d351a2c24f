// What the demo's generators share: writing a made file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

// Writes `bytes` to `path`; false when the file could not be written.
inline bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}
