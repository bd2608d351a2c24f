// Bounds-checked little-endian reading of file images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qelmar {

inline uint16_t load_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t load_le64(const uint8_t* p) {
    return uint64_t(load_le32(p)) | uint64_t(load_le32(p + 4)) << 32;
}
inline void store_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void store_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void store_le64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Reads fixed-width little-endian values from a byte range. A read past the end yields zero and
// sets a sticky failure flag, so a loader can read a whole record and test `ok()` once.
class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    ByteReader(const uint8_t* data, size_t size) : data_(data, size) {}

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    const uint8_t* here() const { return data_.data() + (pos_ <= data_.size() ? pos_ : 0); }

    // Moves to an absolute position; a position past the end fails.
    bool seek(size_t pos) {
        if (pos > data_.size()) return fail();
        pos_ = pos;
        return true;
    }
    bool skip(size_t n) {
        if (n > remaining()) return fail();
        pos_ += n;
        return true;
    }

    uint8_t u8() { return take(1) ? data_[pos_ - 1] : 0; }
    int8_t i8() { return int8_t(u8()); }
    uint16_t u16() { return take(2) ? load_le16(data_.data() + pos_ - 2) : 0; }
    int16_t i16() { return int16_t(u16()); }
    uint32_t u32() { return take(4) ? load_le32(data_.data() + pos_ - 4) : 0; }
    int32_t i32() { return int32_t(u32()); }
    uint64_t u64() { return take(8) ? load_le64(data_.data() + pos_ - 8) : 0; }
    int64_t i64() { return int64_t(u64()); }
    double f64() {
        uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // Returns n bytes in place (an empty span after a failure).
    std::span<const uint8_t> bytes(size_t n) {
        if (!take(n)) return {};
        return data_.subspan(pos_ - n, n);
    }
    std::string_view text(size_t n) {
        auto b = bytes(n);
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }
    // A zero-terminated string; a missing terminator fails.
    std::string_view cstring() {
        if (pos_ > data_.size()) {
            fail();
            return {};
        }
        const uint8_t* start = data_.data() + pos_;
        const void* end = std::memchr(start, 0, data_.size() - pos_);
        if (!end) {
            fail();
            return {};
        }
        size_t len = size_t(static_cast<const uint8_t*>(end) - start);
        pos_ += len + 1;
        return {reinterpret_cast<const char*>(start), len};
    }

  private:
    bool fail() {
        ok_ = false;
        pos_ = data_.size() + 1;
        return false;
    }
    bool take(size_t n) {
        if (!ok_ || n > remaining()) return fail();
        pos_ += n;
        return true;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace qelmar
