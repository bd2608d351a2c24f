// Little-endian writing of file images (the compiler, the pack tool and tests).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"

namespace qelmar {

// Appends little-endian values to a growing byte vector, in the same layout that ByteReader reads
// back.
class ByteWriter {
  public:
    std::vector<uint8_t>& data() { return data_; }
    const std::vector<uint8_t>& data() const { return data_; }
    size_t size() const { return data_.size(); }

    void u8(uint8_t v) { data_.push_back(v); }
    void u16(uint16_t v) { grow(2, [&](uint8_t* p) { store_le16(p, v); }); }
    void u32(uint32_t v) { grow(4, [&](uint8_t* p) { store_le32(p, v); }); }
    void u64(uint64_t v) { grow(8, [&](uint8_t* p) { store_le64(p, v); }); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void i64(int64_t v) { u64(uint64_t(v)); }
    // The double's bit pattern is copied as is, so ByteReader::f64 recovers the exact value, NaN
    // payloads included.
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
    void bytes(std::span<const uint8_t> b) { data_.insert(data_.end(), b.begin(), b.end()); }
    void text(std::string_view s) { data_.insert(data_.end(), s.begin(), s.end()); }
    // Writes the bytes and then one zero terminator, as ByteReader::cstring expects.
    void cstring(std::string_view s) {
        text(s);
        u8(0);
    }
    void zeros(size_t n) { data_.insert(data_.end(), n, 0); }

    // Overwrites four bytes already written, for example a count or offset reserved earlier and
    // known only later; at + 4 must not exceed size().
    void patch_u32(size_t at, uint32_t v) { store_le32(data_.data() + at, v); }

  private:
    // Resizes first so the callback can store straight into the new tail bytes.
    template <class F> void grow(size_t n, F&& store) {
        size_t at = data_.size();
        data_.resize(at + n);
        store(data_.data() + at);
    }
    std::vector<uint8_t> data_;
};

} // namespace qelmar
