// Two-way serialization: a format's fields are listed once, in a function template over the
// direction, and that one list both writes and reads the format.
//
//   template <class Io, class H> void fields(Io& io, H& h) {   // H: Header or const Header
//       io.tag(h.magic);
//       io.value(h.flags);
//       io.template counted<uint16_t>(h.items, 4, [&](auto& item) { io.value(item.size); });
//   }
//
// `BinaryOut` writes little-endian fixed-width values; `BinaryIn` reads them back with a sticky
// failure flag (a read past the end yields zeros and fails once, as `ByteReader` does). Counts
// read from a file are checked against the bytes that are left before anything is allocated.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "common/byte_reader.h"
#include "common/byte_writer.h"

namespace qelmar {

class BinaryOut {
  public:
    static constexpr bool reading = false;

    template <class T> void value(const T& v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, double>) w_.f64(v);
        else if constexpr (sizeof(T) == 1) w_.u8(uint8_t(v));
        else if constexpr (sizeof(T) == 2) w_.u16(uint16_t(v));
        else if constexpr (sizeof(T) == 4) w_.u32(uint32_t(v));
        else w_.u64(uint64_t(v));
    }
    // A four-byte magic: written as kept in the model.
    void tag(const std::string& four) { fixed_text(four, 4); }
    // Bytes the format reserves: zeros when written, skipped when read.
    void zeros(size_t n) { w_.zeros(n); }
    // Exactly n bytes: a shorter text is padded with zeros.
    void fixed_text(const std::string& s, size_t n) {
        w_.text(std::string_view(s).substr(0, n));
        if (s.size() < n) w_.zeros(n - s.size());
    }
    void cstring(const std::string& s) { w_.cstring(s); }
    template <class T, size_t N> void array(const std::array<T, N>& a) {
        for (const T& v : a) value(v);
    }
    // A count of type C for the items that follow (not necessarily at once).
    template <class C, class T> void count(const std::vector<T>& items, size_t /*min_item_bytes*/) {
        value(C(items.size()));
    }
    // A count of type C, then the items.
    template <class C, class T, class F>
    void counted(const std::vector<T>& items, size_t min_item_bytes, F&& each) {
        count<C>(items, min_item_bytes);
        for (const T& item : items) each(item);
    }
    // A length of type C, then that many bytes or text bytes.
    template <class C> void sized_text(const std::string& s) {
        value(C(s.size()));
        w_.text(s);
    }
    template <class C> void sized_bytes(const std::vector<uint8_t>& b) {
        value(C(b.size()));
        w_.bytes(b);
    }
    // Texts and bytes whose length another field gave: written as they are.
    void text_of(const std::string& s, size_t) { w_.text(s); }
    void bytes_of(const std::vector<uint8_t>& b, size_t) { w_.bytes(b); }

    bool ok() const { return true; }
    std::vector<uint8_t>& data() { return w_.data(); }

  private:
    ByteWriter w_;
};

class BinaryIn {
  public:
    static constexpr bool reading = true;

    explicit BinaryIn(std::span<const uint8_t> bytes) : r_(bytes) {}

    template <class T> void value(T& v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, double>) v = r_.f64();
        else if constexpr (sizeof(T) == 1) v = T(r_.u8());
        else if constexpr (sizeof(T) == 2) v = T(r_.u16());
        else if constexpr (sizeof(T) == 4) v = T(r_.u32());
        else v = T(r_.u64());
    }
    void tag(std::string& four) { fixed_text(four, 4); }
    void zeros(size_t n) { r_.skip(n); }
    void fixed_text(std::string& s, size_t n) { s = std::string(r_.text(n)); }
    void cstring(std::string& s) { s = std::string(r_.cstring()); }
    template <class T, size_t N> void array(std::array<T, N>& a) {
        for (T& v : a) value(v);
    }
    template <class C, class T> void count(std::vector<T>& items, size_t min_item_bytes) {
        C n{};
        value(n);
        items.clear();
        if (plausible(int64_t(n), min_item_bytes)) items.resize(size_t(n));
    }
    template <class C, class T, class F>
    void counted(std::vector<T>& items, size_t min_item_bytes, F&& each) {
        count<C>(items, min_item_bytes);
        for (T& item : items) {
            each(item);
            if (!ok()) return;
        }
    }
    template <class C> void sized_text(std::string& s) {
        C length{};
        value(length);
        text_of(s, plausible(int64_t(length), 1) ? size_t(length) : 0);
    }
    template <class C> void sized_bytes(std::vector<uint8_t>& b) {
        C length{};
        value(length);
        bytes_of(b, plausible(int64_t(length), 1) ? size_t(length) : 0);
    }
    void text_of(std::string& s, size_t n) { s = std::string(r_.text(n)); }
    void bytes_of(std::vector<uint8_t>& b, size_t n) {
        auto span = r_.bytes(n);
        b.assign(span.begin(), span.end());
    }

    // A count that cannot be real (each entry takes at least `min_item_bytes`) fails the read.
    bool plausible(int64_t count, size_t min_item_bytes) {
        if (count >= 0 && uint64_t(count) <= r_.remaining() / std::max<size_t>(min_item_bytes, 1))
            return true;
        r_.skip(r_.remaining() + 1);
        return false;
    }
    void fail() { r_.skip(r_.remaining() + 1); }
    bool ok() const { return r_.ok(); }
    bool at_end() const { return r_.ok() && r_.remaining() == 0; }
    size_t position() const { return r_.position(); }

  private:
    ByteReader r_;
};

} // namespace qelmar
