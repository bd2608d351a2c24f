/*
 * Computes CRC-32 through a 256-entry table built at compile time, and MurmurHash2. crc32 consumes
 * four bytes per step, then handles the last zero to three bytes one at a time. murmur2 mixes
 * four-byte little-endian blocks, folds in the tail bytes and ends with a final mix of the result.
 */
#include "common/hash.h"

#include <array>

#include "common/byte_reader.h"

namespace qelmar {
namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Each entry is the register after eight reflected shifts of its byte value alone.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto kCrcTable = make_crc_table();

} // namespace

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
    // Complementing on entry and on exit lets an earlier result be passed back in to continue the
    // checksum over more data.
    crc = ~crc;
    const uint8_t* p = data.data();
    size_t n = data.size();
    // Four bytes per step: fold a little-endian word in, then shift it out byte by byte.
    for (; n >= 4; n -= 4, p += 4) {
        crc ^= load_le32(p);
        crc = kCrcTable[crc & 0xFF] ^ (crc >> 8);
        crc = kCrcTable[crc & 0xFF] ^ (crc >> 8);
        crc = kCrcTable[crc & 0xFF] ^ (crc >> 8);
        crc = kCrcTable[crc & 0xFF] ^ (crc >> 8);
    }
    for (; n > 0; --n, ++p) crc = kCrcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t murmur2(std::span<const uint8_t> data, uint32_t seed) {
    constexpr uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    size_t len = data.size();
    uint32_t h = seed ^ uint32_t(len);
    const uint8_t* p = data.data();
    for (; len >= 4; len -= 4, p += 4) {
        uint32_t k = load_le32(p);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    }
    switch (len) {
    case 3: h ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

} // namespace qelmar
