/*
 * Encodes a window's presented picture as an 8-bit RGB PNG in memory and writes it to a file.
 * encode_png_rgb creates the libpng structures and hands them to encode_rows, whose setjmp point
 * catches libpng errors. libpng's output goes through append_bytes into a byte vector, which
 * write_screenshot then stores with an atomic write.
 */
#include "app/screenshot.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "engine/engine.h"
#include "platform/atomic_file.h"

namespace qelmar::app {
namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// libpng's error callback jumps back here; nothing with a destructor lives between the two.
bool encode_rows(png_structp png, png_infop info, const Surface& picture, std::vector<uint8_t>& row,
                 std::vector<uint8_t>& out) {
    // A libpng error longjmps back here, and setjmp then returns non-zero; encode_png_rgb clears
    // the partly filled output.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.row(y);
        for (int x = 0; x < picture.width; ++x) {
            // Each source pixel has four bytes: bytes 2, 1 and 0 become R, G and B, and byte 3 is
            // dropped, so {10, 20, 30, 255} is written as {30, 20, 10}.
            row[size_t(x) * 3 + 0] = in[x * 4 + 2];
            row[size_t(x) * 3 + 1] = in[x * 4 + 1];
            row[size_t(x) * 3 + 2] = in[x * 4 + 0];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

} // namespace

std::vector<uint8_t> encode_png_rgb(const Surface& picture) {
    std::vector<uint8_t> out;
    if (picture.empty()) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(picture.width) * 3);
    bool ok = info && encode_rows(png, info, picture, row, out);
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return out;
}

bool write_screenshot(Engine& e, int window, const std::filesystem::path& file) {
    // The window number is masked to 0..3, so 5 would read window 1.
    OwnedSurface picture = display::presented_picture(e.windows.windows[size_t(window & 3)]);
    std::vector<uint8_t> png = encode_png_rgb(picture.view());
    if (png.empty() || !platform::write_file_atomically(file, png)) {
        std::fprintf(stderr, "qelmar: cannot write the screenshot '%s'\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace qelmar::app
