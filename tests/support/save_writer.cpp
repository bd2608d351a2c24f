/*
 * Builds save-file images byte by byte for tests, with every integer written low byte first.
 * integers, reals, texts and picture produce unpacked forms. body compresses one form with zlib
 * and places it behind a 12-byte header. group and slot_archive assemble multi-part bodies from
 * several forms, and save_file places the bodies behind a 16-byte header and a 4096-byte offset
 * table.
 */
#include "support/save_writer.h"

#include <cstring>
#include <zlib.h>

namespace qelmar::test::saves {
namespace {

// Example: put32(b, 0x01020304) appends 04 03 02 01.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites bytes already present; the caller keeps at + 4 within the vector.
void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Layout: type, dimension count, each dimension, data byte count, then the data. For example,
// integers({2}, {5, 6}) gives 1, 1, 2, 16 and 16 data bytes, 32 bytes in all.
Bytes variable(uint32_t type, const std::vector<uint32_t>& dims, const Bytes& data) {
    Bytes b;
    put32(b, type);
    put32(b, uint32_t(dims.size()));
    for (uint32_t d : dims) put32(b, d);
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// 12 bytes: kind, the constant 1, the 16-bit variable number low byte first, then the packed and
// unpacked lengths.
void header12(Bytes& b, uint8_t kind, uint16_t variable, uint32_t payload, uint32_t unpacked) {
    b.push_back(kind);
    b.push_back(1);
    b.push_back(uint8_t(variable));
    b.push_back(uint8_t(variable >> 8));
    put32(b, payload);
    put32(b, unpacked);
}

} // namespace

Bytes integers(const std::vector<uint32_t>& dims, const std::vector<int64_t>& values) {
    Bytes data;
    for (int64_t v : values) put64(data, uint64_t(v));
    return variable(1, dims, data);
}

Bytes reals(const std::vector<uint32_t>& dims, const std::vector<double>& values) {
    Bytes data;
    for (double v : values) {
        uint64_t bits;
        // memcpy carries the double's bit pattern into an integer without converting its value.
        std::memcpy(&bits, &v, 8);
        put64(data, bits);
    }
    return variable(2, dims, data);
}

Bytes texts(const std::vector<uint32_t>& dims, const std::vector<std::string>& values) {
    Bytes data;
    for (const std::string& s : values) {
        // Each text is a 32-bit byte count followed by its bytes, with no terminator.
        put32(data, uint32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
    }
    return variable(3, dims, data);
}

Bytes picture(int32_t width, int32_t height, const Bytes& bgra, const Bytes& header_head) {
    Bytes b;
    put32(b, 1600);
    // The pixel byte count comes from width and height, not from bgra.size(); for example, 2 × 3
    // gives 24.
    put32(b, uint32_t(width) * 4 * uint32_t(height));
    Bytes header(1600, 0);
    std::copy(header_head.begin(), header_head.end(), header.begin());
    // Width and height are written after header_head is copied, so they replace anything it held
    // at offsets 120 to 127.
    set32(header, 120, uint32_t(width));
    set32(header, 124, uint32_t(height));
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), bgra.begin(), bgra.end());
    return b;
}

Bytes deflate1(const Bytes& unpacked) {
    // compressBound gives the worst-case size; the buffer is cut down to the size compress2
    // reports.
    uLongf size = compressBound(uLong(unpacked.size()));
    Bytes out(size);
    compress2(out.data(), &size, unpacked.data(), uLong(unpacked.size()), 1);
    out.resize(size);
    return out;
}

Bytes body(uint8_t kind, uint16_t variable, const Bytes& unpacked) {
    Bytes packed = deflate1(unpacked);
    Bytes b;
    header12(b, kind, variable, uint32_t(packed.size()), uint32_t(unpacked.size()));
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
}

Bytes group(const std::vector<std::pair<uint16_t, Bytes>>& members) {
    Bytes records;
    uint32_t unpacked = 0;
    for (const auto& [number, form] : members) {
        Bytes sub = body(0, number, form);
        records.insert(records.end(), sub.begin(), sub.end());
        // The unpacked total counts each member's form plus its 12-byte header, while records
        // holds the compressed bodies. For example, forms of 32 and 20 bytes give 76.
        unpacked += uint32_t(form.size()) + 12;
    }
    Bytes b;
    header12(b, 2, 0, uint32_t(records.size()), unpacked);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

Bytes slot_archive(const std::vector<Bytes>& slots) {
    Bytes entries;
    uint32_t unpacked = 0;
    // All 500 entries are always written; slots past 500 are ignored, and missing or empty slots
    // become the pair 0, 0 with no data.
    for (size_t k = 0; k < 500; ++k) {
        Bytes image = k < slots.size() ? slots[k] : Bytes();
        Bytes packed = image.empty() ? Bytes() : deflate1(image);
        put32(entries, uint32_t(image.size()));
        put32(entries, uint32_t(packed.size()));
        entries.insert(entries.end(), packed.begin(), packed.end());
        unpacked += 8 + uint32_t(image.size());
    }
    Bytes b;
    header12(b, 0, 0, uint32_t(entries.size()), unpacked);
    b.insert(b.end(), entries.begin(), entries.end());
    return b;
}

Bytes save_file(const std::vector<std::pair<int, Bytes>>& records) {
    // 16-byte header: the magic, 480, the record count and 1024, followed by a zeroed table of
    // 1024 32-bit offsets.
    Bytes b = {'Q', 'M', 'S', 'D'};
    put32(b, 480);
    put32(b, uint32_t(records.size()));
    put32(b, 1024);
    b.resize(16 + 4096, 0);
    for (const auto& [number, record_body] : records) {
        // Table entry number - 1 gets the record's start offset, so numbers must lie in 1 to 1024;
        // record 3 stores its offset at byte 24. A repeated number overwrites the table entry, but
        // both records stay in the file.
        set32(b, 16 + 4 * size_t(number - 1), uint32_t(b.size()));
        put32(b, uint32_t(number));
        b.insert(b.end(), record_body.begin(), record_body.end());
    }
    return b;
}

} // namespace qelmar::test::saves
