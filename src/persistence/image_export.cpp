/*
 * Turns a layer picture of four-byte pixels into BMP, PNG or JPEG bytes and writes them with
 * write_file_atomically. export_picture uses a cleared surface when the layer has no pixels, makes
 * alpha opaque for PNG when the picture has none, and calls the format's encoder; PNG and JPEG
 * report failure by returning false, with library errors caught through setjmp in small helpers.
 * png_level and jpeg_quality clamp QUALITY to each library's range.
 */
#include "persistence/image_export.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "common/byte_writer.h"
#include "platform/atomic_file.h"

namespace qelmar::persistence {

std::vector<uint8_t> encode_bmp(const Surface& picture) {
    int width = std::max(picture.width, 0), height = std::max(picture.height, 0);
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and (15 + 3) & ~3 gives
    // 16.
    size_t row_bytes = (size_t(width) * 3 + 3) & ~size_t(3);
    uint32_t data_size = uint32_t(row_bytes * size_t(height));
    ByteWriter w;
    w.text("BM");
    // 54 is the 14-byte file header plus the 40-byte info header, so pixel data starts right after
    // them.
    w.u32(54 + data_size);
    w.u16(0);
    w.u16(0);
    w.u32(54);
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);    // planes
    w.u16(24);   // bits per pixel
    w.u32(0);    // no compression
    w.u32(0);    // image size
    w.zeros(16); // resolutions, colour counts
    std::vector<uint8_t>& out = w.data();
    size_t at = out.size();
    out.resize(at + data_size);
    // A positive height stores the bottom row first, so output row 0 takes the picture's last row;
    // each pixel keeps its first three bytes and drops the fourth.
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = picture.row(height - 1 - y);
        uint8_t* to = out.data() + at + size_t(y) * row_bytes;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    // out is a reference into the writer, so std::move is needed to move rather than copy it out.
    return std::move(out);
}

namespace {

void png_append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void png_no_flush(png_structp) {}
// Errors end the export quietly; warnings are not shown.
void png_quiet(png_structp, png_const_charp) {}

// What libpng needs of the rows, set up before the jump target so that nothing with a destructor
// lives across it.
bool write_png(png_structp png, png_infop info, const Surface& picture, int level,
               std::vector<png_bytep>& rows) {
    // A libpng error comes back here as false; rows are built by the caller so nothing with a
    // destructor is skipped by the jump.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, level);
    png_set_gAMA(png, info, 1.0 / 2.2);
    png_write_info(png, info);
    // The pixels are in BGRA order, so libpng is told to swap them to RGBA as it writes.
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
[[noreturn]] void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void jpeg_quiet(j_common_ptr) {}

bool write_jpeg(jpeg_compress_struct& cinfo, const Surface& picture, int quality,
                unsigned char** buffer, unsigned long* size) {
    JpegErrors& errors = *reinterpret_cast<JpegErrors*>(cinfo.err);
    // jpeg_fail jumps back here, returning false; encode_jpeg destroys the compressor and frees
    // the buffer either way.
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA; // the library drops alpha and reorders to RGB
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = picture.row(int(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

bool encode_png(const Surface& picture, int level, std::vector<uint8_t>& out) {
    if (picture.empty()) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet, png_quiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) rows[size_t(y)] = picture.row(y);
    out.clear();
    png_set_write_fn(png, &out, png_append, png_no_flush);
    // A missing info struct skips writing, while png_destroy_write_struct still frees png.
    bool ok = info && write_png(png, info, picture, level, rows);
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool encode_jpeg(const Surface& picture, int quality, std::vector<uint8_t>& out) {
    if (picture.empty()) return false;
    jpeg_compress_struct cinfo{};
    JpegErrors errors{};
    // The error manager is set before jpeg_create_compress, as libjpeg requires, with its exit
    // replaced by the jump.
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.output_message = jpeg_quiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = write_jpeg(cinfo, picture, quality, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    // The buffer from jpeg_mem_dest is copied out, then freed even after a failure; no buffer also
    // counts as failure.
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    return ok && buffer;
}

int png_level(bool given, int64_t value) {
    // Examples: png_level(true, 12) gives 9, and png_level(false, 12) gives 5; jpeg_quality(true,
    // 0) gives 1.
    return given ? int(std::clamp<int64_t>(value, 0, 9)) : 5;
}
int jpeg_quality(bool given, int64_t value) {
    return given ? int(std::clamp<int64_t>(value, 1, 100)) : 90;
}

Exported export_picture(PictureView& picture, ImageFormat format, int quality,
                        const std::filesystem::path& path) {
    // A layer without a buffer has a cleared picture.
    OwnedSurface cleared;
    // The cleared surface takes the layer's width and height, a negative one counting as 0.
    if (picture.pixels.empty())
        cleared = OwnedSurface(std::max(picture.width, 0), std::max(picture.height, 0));
    const Surface pixels = picture.pixels.empty() ? cleared.view() : picture.pixels;
    std::vector<uint8_t> bytes;
    switch (format) {
    case ImageFormat::Bmp:
        bytes = encode_bmp(pixels);
        break;
    case ImageFormat::Png:
        // Without alpha, every pixel's fourth byte is set to 255 before encoding so the PNG comes
        // out opaque.
        if (!picture.alpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x) pixels.at(x, y)[3] = 255;
        if (!encode_png(pixels, quality, bytes)) return Exported::EncodeFailed;
        break;
    case ImageFormat::Jpeg:
        if (!encode_jpeg(pixels, quality, bytes)) return Exported::EncodeFailed;
        break;
    }
    // Only the file write decides between Written and CannotCreate; encoder failures returned
    // earlier.
    return platform::write_file_atomically(path, bytes) ? Exported::Written
                                                        : Exported::CannotCreate;
}

} // namespace qelmar::persistence
