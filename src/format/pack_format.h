// The fixed values of the pack archive format (".qpf"), shared by the engine and the pack writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/version.h"

namespace qelmar::pack_format {

inline constexpr uint8_t kMagic[4] = {'Q', 'P', 'F', 0};
inline constexpr uint32_t kCurrentVersion = uint32_t(format::kFormatVersion);
inline constexpr uint32_t kOldestVersion = 234; // older packs are refused
inline constexpr size_t kHeaderSize = 32;       // the entry table follows the header
// An entry: hash (4), encoded name length (1), name (L), type (1), compression (1), unpacked
// size (4), stored size (4), data position (8), checksum (4).
inline constexpr size_t kEntryFixedSize = 27;
// The data descriptor: the part of an entry behind its type byte.
inline constexpr size_t kDescriptorSize = 21;
inline constexpr uint8_t kStored = 0, kZlib = 1;
// Repair records cut the stored bytes into blocks of this size; the parity block has this size.
inline constexpr size_t kRepairBlockSize = 1024;

// The name-length table: the identity with ten pairs exchanged. An entry's encoded length byte b
// stands for the name length table[255 - b]; the table is its own inverse.
constexpr std::array<uint8_t, 256> make_name_length_table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    constexpr int pairs[][2] = {{9, 11},  {12, 16}, {13, 19}, {17, 25}, {21, 27},
                                {28, 30}, {32, 35}, {38, 41}, {44, 47}, {46, 50}};
    for (const auto& p : pairs) {
        table[size_t(p[0])] = uint8_t(p[1]);
        table[size_t(p[1])] = uint8_t(p[0]);
    }
    return table;
}
inline constexpr std::array<uint8_t, 256> kNameLengthTable = make_name_length_table();

constexpr size_t decode_name_length(uint8_t encoded) {
    return kNameLengthTable[255 - encoded];
}
constexpr uint8_t encode_name_length(uint8_t length) {
    return uint8_t(255 - kNameLengthTable[length]);
}

} // namespace qelmar::pack_format
