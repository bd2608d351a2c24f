// Writes pack archives (".qpf"): the header, the entry table and each file's stored bytes with
// its repair record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/version.h"

namespace qelmar::writer {

struct PackFile {
    std::string name; // Shift-JIS, stored as given (the engine expects it normalised), <= 255 bytes
    uint8_t type_code = 0;
    std::vector<uint8_t> data;
};

enum class Compression {
    Auto, // a zlib stream when it is smaller than the data, else stored
    Stored,
    Zlib,
};

struct PackOptions {
    uint32_t version = uint32_t(format::kFormatVersion);
    Compression compression = Compression::Auto;
    bool repair_records = true; // false: every entry without parity data
};

struct WrittenPack {
    std::vector<uint8_t> bytes;
    // Per file, in order: where its stored bytes begin and how many there are.
    std::vector<uint64_t> data_positions;
    std::vector<uint32_t> stored_sizes;
};

// Positions inside the pack are relative to its first byte, so the image may also be appended to
// an executable. Throws std::length_error for a name longer than 255 bytes.
WrittenPack write_pack(const std::vector<PackFile>& files, const PackOptions& options = {});

// The repair record of stored bytes: parity length 1024, block count, the low 16 bits of each
// 1024-byte block's CRC-32, and the XOR of all blocks.
std::vector<uint8_t> make_repair_record(std::span<const uint8_t> stored);

} // namespace qelmar::writer
