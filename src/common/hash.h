// The engine's own checksums: CRC-32 (zlib polynomial) and 32-bit MurmurHash2 with seed 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qelmar {

// The standard CRC-32 of zlib and PNG: reflected polynomial 0xEDB88320, start value all ones,
// result complemented. `crc` continues an earlier result (0 for a fresh start).
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);
inline uint32_t crc32(std::string_view s, uint32_t crc = 0) {
    return crc32({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, crc);
}

// The published 32-bit MurmurHash2. The engine always uses seed 0: the hash starts as the length
// in bytes.
uint32_t murmur2(std::span<const uint8_t> data, uint32_t seed = 0);
inline uint32_t murmur2(std::string_view s) {
    return murmur2({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

} // namespace qelmar
