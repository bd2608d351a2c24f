/*
 * Decodes an in-memory PNG through libpng into 8-bit blue, green, red, alpha rows. The Reader
 * feeds libpng from a span through read_bytes and owns its structures. libpng errors longjmp back
 * to the setjmp of whichever method is running. read_header must run before decode, because it
 * sets up the conversions and the pass count that decode relies on.
 */
#include "graphics/images/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "graphics/images/pixel_buffer.h"

namespace qelmar::images {

namespace {

struct MemorySource {
    std::span<const uint8_t> file;
    size_t position = 0;
};

void read_bytes(png_structp png, png_bytep out, size_t count) {
    auto& source = *static_cast<MemorySource*>(png_get_io_ptr(png));
    // Written as a subtraction so a large count cannot overflow; a read past the end becomes a
    // libpng error.
    if (count > source.file.size() - source.position) png_error(png, "file cut short");
    std::memcpy(out, source.file.data() + source.position, count);
    source.position += count;
}

// libpng's errors end in a jump back to the decoder; its messages are not printed.
[[noreturn]] void on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

} // namespace

struct PngDecoder::Reader {
    MemorySource source;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int passes = 1;

    explicit Reader(std::span<const uint8_t> file) : source{file} {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
        if (png) info = png_create_info_struct(png);
        if (info) {
            png_set_read_fn(png, &source, read_bytes);
            // Sides above 8192 must reach the size check rather than fail inside libpng.
            png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        }
    }
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

PngDecoder::PngDecoder(std::span<const uint8_t> file) : reader_(std::make_unique<Reader>(file)) {}
PngDecoder::~PngDecoder() = default;

int PngDecoder::read_header() {
    Reader& r = *reader_;
    // A Reader whose libpng structures could not be made fails every header read.
    if (!r.info) return 100200;
    if (setjmp(png_jmpbuf(r.png))) return 100200;
    png_read_info(r.png, r.info);
    png_uint_32 width = png_get_image_width(r.png, r.info);
    png_uint_32 height = png_get_image_height(r.png, r.info);
    if (width > kMaxPictureSide || height > kMaxPictureSide) return 100091;

    int colour = png_get_color_type(r.png, r.info);
    int depth = png_get_bit_depth(r.png, r.info);
    bool has_trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    bool grey = colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA;
    bool own_alpha = colour == PNG_COLOR_TYPE_GRAY_ALPHA || colour == PNG_COLOR_TYPE_RGB_ALPHA;
    // Palette pictures, grey pictures under 8 bits and pictures with a tRNS chunk are expanded to
    // 8-bit samples, so a tRNS chunk becomes an alpha channel.
    if (colour == PNG_COLOR_TYPE_PALETTE || (colour == PNG_COLOR_TYPE_GRAY && depth < 8) ||
        has_trns)
        png_set_expand(r.png);
    if (depth == 16) png_set_strip_16(r.png);
    if (grey) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    // Pictures without their own alpha get 0xFF as the fourth byte after blue, green and red.
    if (!own_alpha) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    double file_gamma;
    if (png_get_gAMA(r.png, r.info, &file_gamma)) png_set_gamma(r.png, 2.2, file_gamma);
    // Interlaced files need several passes over every row, and the pass count is kept for decode.
    r.passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // After the conversions each row must be exactly 4 bytes per pixel (400 bytes for width 100),
    // or the stream is refused.
    if (png_get_rowbytes(r.png, r.info) != size_t(width) * 4) return 100200;

    width_ = int(width);
    height_ = int(height);
    alpha_ = own_alpha;
    // A tRNS chunk can make pixels transparent without making the picture count as alpha.
    transparency_ = own_alpha || has_trns;
    return 0;
}

int PngDecoder::decode(const Surface& target) {
    Reader& r = *reader_;
    // A libpng error in any row jumps back here, and the rows already written stay in target.
    if (setjmp(png_jmpbuf(r.png))) return 100200;
    // In the last pass every row is complete once its call returns, and still in the cache.
    for (int pass = 0; pass < r.passes; ++pass) {
        bool last = pass == r.passes - 1;
        for (int y = 0; y < height_; ++y) {
            png_read_row(r.png, target.row(y), nullptr);
            if (last && transparency_) normalize_transparent(target.row32(y), size_t(width_));
        }
    }
    return 0;
}

} // namespace qelmar::images
