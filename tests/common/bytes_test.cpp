/*
 * Tests ByteReader against data written by ByteWriter. Values round-trip little-endian, and a
 * failed read sets a flag that stays set and makes later reads return zero or empty. cstring needs
 * a terminator, and seek and skip refuse positions past the end.
 */
#include <gtest/gtest.h>

#include "common/byte_reader.h"
#include "common/byte_writer.h"

namespace qelmar {
namespace {

TEST(ByteReader, ReadsLittleEndianValuesAndStrings) {
    ByteWriter w;
    w.u8(0x12);
    w.u16(0x3456);
    w.u32(0x789ABCDE);
    w.i64(-2);
    w.f64(1.5);
    w.cstring("abc");
    ByteReader r(w.data());
    EXPECT_EQ(r.u8(), 0x12);
    EXPECT_EQ(r.u16(), 0x3456);
    EXPECT_EQ(r.u32(), 0x789ABCDEu);
    EXPECT_EQ(r.i64(), -2);
    EXPECT_EQ(r.f64(), 1.5);
    EXPECT_EQ(r.cstring(), "abc");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, ReadingPastTheEndFailsAndStaysFailed) {
    const uint8_t data[] = {1, 2, 3};
    ByteReader r(data, sizeof data);
    // Little-endian: the first byte, 1, is the low byte, giving 0x0201.
    EXPECT_EQ(r.u16(), 0x0201);
    // Returns 0 when fewer than four bytes remain.
    EXPECT_EQ(r.u32(), 0u); // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);   // sticky: nothing more is read
    EXPECT_TRUE(r.bytes(1).empty());
}

TEST(ByteReader, StringWithoutTerminatorFails) {
    const uint8_t data[] = {'a', 'b'};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.cstring(), "");
    EXPECT_FALSE(r.ok());
}

TEST(ByteReader, SeekAndSkipAreBoundsChecked) {
    const uint8_t data[8] = {};
    ByteReader r(data, sizeof data);
    // Seeking to exactly the end is allowed; skipping even one byte beyond it fails.
    EXPECT_TRUE(r.seek(8));
    EXPECT_FALSE(r.skip(1));
    ByteReader r2(data, sizeof data);
    // A seek beyond the end also marks the reader as failed.
    EXPECT_FALSE(r2.seek(9));
    EXPECT_FALSE(r2.ok());
}

} // namespace
} // namespace qelmar
