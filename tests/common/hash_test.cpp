/*
 * Checks the hash and random helpers against outside references. crc32 is checked against zlib on
 * random data, including chaining, and against the standard check value. murmur2 is checked on
 * empty input and by the reference verification procedure. Mt19937 must give the same first 2000
 * outputs as std::mt19937 for four seeds.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "common/hash.h"
#include "common/mt19937.h"

namespace qelmar {
namespace {

TEST(Crc32, MatchesZlibOnRandomData) {
    std::mt19937 rng(1234);
    // Lengths below, at and just past four bytes, and large ones that are not multiples of four.
    for (size_t length : {0u, 1u, 3u, 4u, 5u, 63u, 1024u, 4099u}) {
        std::vector<uint8_t> data(length);
        for (auto& b : data) b = uint8_t(rng());
        uint32_t expected = uint32_t(::crc32(0L, data.data(), uInt(data.size())));
        EXPECT_EQ(crc32(data), expected) << "length " << length;
        // Continuing from an earlier result works like zlib's running CRC.
        if (length > 2) {
            auto first = std::span<const uint8_t>(data).first(2);
            auto rest = std::span<const uint8_t>(data).subspan(2);
            // The second argument carries the CRC of the first two bytes into the rest, so the
            // chained result equals the CRC of the whole.
            EXPECT_EQ(crc32(rest, crc32(first)), expected);
        }
    }
}

TEST(Crc32, StandardCheckValue) { EXPECT_EQ(crc32(std::string_view("123456789")), 0xCBF43926u); }

TEST(Murmur2, EmptyInputHashesToZero) { EXPECT_EQ(murmur2(std::string_view("")), 0u); }

// The verification procedure of the reference test suite: hash the keys {}, {0}, {0,1}, ...
// {0..254} with seeds 256 - length, then hash the 256 results (little-endian) with seed 0.
TEST(Murmur2, ReferenceVerificationValue) {
    std::vector<uint8_t> key(256), results(1024);
    for (int i = 0; i < 256; ++i) {
        key[size_t(i)] = uint8_t(i);
        uint32_t h = murmur2(std::span<const uint8_t>(key.data(), size_t(i)), uint32_t(256 - i));
        // Each hash goes into its four slots of results low byte first.
        for (int k = 0; k < 4; ++k) results[size_t(i) * 4 + size_t(k)] = uint8_t(h >> (8 * k));
    }
    EXPECT_EQ(murmur2(results), 0x27864C1Eu);
}

TEST(Mt19937, MatchesStandardLibraryGenerator) {
    // The seeds include both extremes and 5489, the default seed of std::mt19937.
    for (uint32_t seed : {0u, 1u, 5489u, 0xFFFFFFFFu}) {
        Mt19937 ours(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.next(), reference()) << "seed " << seed;
    }
}

} // namespace
} // namespace qelmar
