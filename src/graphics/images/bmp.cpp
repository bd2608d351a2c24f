/*
 * Decodes uncompressed BMP data from a byte span. read_header checks the signature and reads the
 * offset, size and format fields at fixed places in the two headers; decode depends on those
 * fields. decode writes the rows top-down as 32-bit pixels. 32-bit rows are copied, 24-bit rows
 * get an opaque alpha, and 1-, 4- and 8-bit rows go through a palette read right after the 54
 * header bytes.
 */
#include "graphics/images/bmp.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/byte_reader.h"
#include "graphics/images/pixel_buffer.h"

namespace qelmar::images {

namespace {

constexpr size_t kHeadersSize = 14 + 40; // the palette follows the two headers

bool has_palette(uint16_t bit_count) {
    return bit_count == 1 || bit_count == 4 || bit_count == 8;
}

// The palette index of pixel x in a row of `bit_count`-bit indices.
uint8_t index_at(const uint8_t* row, int x, uint16_t bit_count) {
    // Indices are packed from the high bits: at 1 bit, pixel 5 is bit 2 of byte 0; at 4 bits,
    // pixel 3 is the low nibble of byte 1.
    switch (bit_count) {
    case 1:
        return row[x >> 3] >> (7 - (x & 7)) & 1;
    case 4:
        return row[x >> 1] >> (x & 1 ? 0 : 4) & 15;
    default:
        return row[x];
    }
}

} // namespace

int BmpDecoder::read_header() {
    if (file_.size() < 2 || file_[0] != 'B' || file_[1] != 'M') return 100070;
    if (file_.size() < kHeadersSize) return 100070;
    ByteReader r(file_);
    // The data offset is at 10, width and height at 18 and 22, the bit count at 28, compression at
    // 30 and colours used at 46.
    r.seek(10);
    data_offset_ = r.u32();
    if (data_offset_ < 11) return 100080;
    r.seek(18);
    width_ = r.i32();
    height_ = r.i32();
    r.skip(2); // planes
    bit_count_ = r.u16();
    compression_ = r.u32();
    r.seek(46);
    colours_used_ = r.u32();
    if (width_ > kMaxPictureSide || height_ > kMaxPictureSide || width_ < 0) return 100091;
    if (height_ < 0) return 100092;
    return 0;
}

int BmpDecoder::decode(const Surface& target) const {
    bool paletted = has_palette(bit_count_);
    if (paletted && compression_ != 0) return 100090;
    if (!paletted && bit_count_ != 24 && bit_count_ != 32) {
        // Left blank: cleared, and so transparent.
        for (int y = 0; y < height_; ++y)
            std::fill(target.row32(y), target.row32(y) + width_, kTransparentPixel);
        return 0;
    }
    // Rows are padded to 4 bytes: 3 pixels at 24 bits take 72 bits, which rounds up to 12 bytes.
    size_t row_bytes = (size_t(width_) * bit_count_ + 31) / 32 * 4;
    // The subtraction runs only after the offset is known to lie inside the file.
    if (data_offset_ > file_.size() || file_.size() - data_offset_ < row_bytes * size_t(height_))
        return 100080;

    // Indices past the palette's end are opaque black.
    std::array<uint32_t, 256> palette;
    palette.fill(0xFF000000);
    if (paletted) {
        // A colours_used of 0 means a full palette for the bit count, such as 16 entries at 4
        // bits; more than 256 entries are capped.
        size_t entries = colours_used_ ? colours_used_ : size_t(1) << bit_count_;
        entries = std::min<size_t>(entries, palette.size());
        if (file_.size() - kHeadersSize < entries * 4) return 100080;
        for (size_t i = 0; i < entries; ++i)
            palette[i] = load_le32(file_.data() + kHeadersSize + i * 4) | 0xFF000000;
    }

    const uint8_t* data = file_.data() + data_offset_;
    for (int y = 0; y < height_; ++y) {
        // Rows are stored bottom-up, so output row 0 comes from the last stored row.
        const uint8_t* src = data + size_t(height_ - 1 - y) * row_bytes;
        uint32_t* dst = target.row32(y);
        if (bit_count_ == 32) {
            std::memcpy(dst, src, size_t(width_) * 4);
            normalize_transparent(dst, size_t(width_));
        } else if (bit_count_ == 24) {
            for (int x = 0; x < width_; ++x, src += 3)
                dst[x] = 0xFF000000 | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
        } else {
            for (int x = 0; x < width_; ++x) dst[x] = palette[index_at(src, x, bit_count_)];
        }
    }
    return 0;
}

} // namespace qelmar::images
