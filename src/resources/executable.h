// Packed executables: a game appended to the engine's executable (format/executable_format.h,
// docs/packed-executables.md).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qelmar::resources {

struct ExecutableResources {
    bool windows = false;                    // a Windows (PE) image; else a qelmar trailer
    std::optional<uint32_t> appended_offset; // R; empty when "QM_RES" 201 is missing
    std::optional<uint32_t> qm_bin_size;     // size of "QM_BIN" 148 (Windows images only)
};

// Empty when the file is neither a Windows executable nor carries a trailer.
std::optional<ExecutableResources> read_executable_resources(const std::filesystem::path& file);

struct AppendedData {
    bool packed = false;       // packed-executable mode: the game's pack is appended
    uint64_t pack_base = 0;    // R plus the pack offset of the header
    uint32_t preview_size = 0; // non-zero: the executable is a screensaver
};

// Reads the header at R. Packed-executable mode needs R other than 4 and the file size, a file
// that is not empty and the magic "QMER" at R.
AppendedData read_appended_data(const std::filesystem::path& file, uint32_t offset);

} // namespace qelmar::resources
