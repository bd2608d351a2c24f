/*
 * Builds small PNG, JPEG and GIF files in memory with libpng, libjpeg and giflib, and decodes JPEG
 * through libjpeg's default path so tests can compare against it. Output is gathered in a
 * std::vector, either through a write callback (PNG, GIF) or libjpeg's memory destination that is
 * copied out at the end. There is no error path: library failures abort through check, a setjmp
 * handler or libjpeg's standard error manager, so callers must pass well-formed requests.
 * encode_gif writes, in order, the screen descriptor, an optional loop extension, and for each
 * frame an optional graphic control extension, the image descriptor and the rows; closing the file
 * ends it.
 */
#include "images/image_files.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace qelmar::test {

namespace {

// libpng write callback: the io pointer is the output vector handed to png_set_write_fn below, and
// each chunk libpng produces is appended in order.
void append_png(png_structp png, png_bytep data, size_t size) {
    auto& out = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + size);
}

// giflib output function: UserData is the vector given to EGifOpen; returning the full size tells
// giflib every write succeeded.
int append_gif(GifFileType* gif, const GifByteType* data, int size) {
    auto& out = *static_cast<std::vector<uint8_t>*>(gif->UserData);
    out.insert(out.end(), data, data + size);
    return size;
}

// An empty palette gives nullptr, meaning no colour table. The entry count is the byte count over
// 3, e.g. 12 bytes give 4 entries; the header asks for 2, 4, … 256 entries.
ColorMapObject* colour_map(const std::vector<uint8_t>& palette) {
    if (palette.empty()) return nullptr;
    return GifMakeMapObject(int(palette.size() / 3),
                            reinterpret_cast<const GifColorType*>(palette.data()));
}

// Any failed library call ends the process at once, so a broken encoder setup cannot turn into a
// quietly wrong test file.
void check(bool ok) {
    if (!ok) std::abort(); // the encoders only get well-formed requests
}

} // namespace

std::vector<uint8_t> encode_png(int width, int height, int colour_type, int bit_depth,
                                std::span<const uint8_t> samples, const PngOptions& options) {
    std::vector<uint8_t> out;
    // No error handlers are passed, so libpng longjmps to png_jmpbuf on error; the setjmp that
    // follows must run before any other libpng call to catch that, and it aborts.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, append_png, nullptr);
    png_set_compression_level(png, options.compression);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bit_depth, colour_type,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!options.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(options.palette.data()),
                     int(options.palette.size() / 3));
    // tRNS takes two forms: a palette image gets one alpha per entry, any other type gets one
    // transparent colour. With a single byte, grey and red both take t[0] and green and blue stay
    // 0; three bytes fill red, green and blue.
    if (!options.transparency.empty()) {
        if (colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, options.transparency.data(), int(options.transparency.size()),
                         nullptr);
        } else {
            png_color_16 colour{};
            const auto& t = options.transparency;
            colour.gray = colour.red = t[0];
            if (t.size() >= 3) colour.green = t[1], colour.blue = t[2];
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    if (options.gamma) png_set_gAMA(png, info, *options.gamma);
    png_write_info(png, info);
    // Palette and grey images count as one channel; only the row size depends on this.
    int channels = colour_type == PNG_COLOR_TYPE_RGB          ? 3
                   : colour_type == PNG_COLOR_TYPE_RGBA       ? 4
                   : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                              : 1;
    // Rows are rounded up to whole bytes: a 2-pixel grey row at 1 bit is (2 + 7) / 8 = 1 byte, and
    // a 2-pixel RGB row at 16 bits is (2·3·16 + 7) / 8 = 12 bytes.
    size_t row_bytes = (size_t(width) * size_t(channels) * size_t(bit_depth) + 7) / 8;
    // With Adam7 libpng reports 7 passes and takes each pass's pixels out of full rows, so every
    // row is handed over once per pass; without interlacing there is one pass.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + size_t(y) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> encode_jpeg(int width, int height, int components,
                                 std::span<const uint8_t> samples, int quality, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // jpeg_std_error's handler ends the process on a fatal error, so nothing here checks return
    // values.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the buffer itself and sets size when compression finishes; it is
    // copied into the vector and released with free at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    // One component is treated as grey and any other count as RGB; jpeg_set_defaults must come
    // after this because it reads in_color_space.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // One scanline per call; next_scanline advances after each write and selects the source row.
    while (info.next_scanline < info.image_height) {
        // The const_cast only fits libjpeg's non-const row type; compression reads the samples and
        // does not change them.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data()) +
                       size_t(info.next_scanline) * size_t(width) * size_t(components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> plain_jpeg_decode(std::span<const uint8_t> file, int& components) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    // Reads the header and starts decompression with the library's default output settings;
    // output_components is then 3 for colour and 1 for grey.
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    components = info.output_components;
    size_t row_bytes = size_t(info.output_width) * size_t(components);
    std::vector<uint8_t> samples(row_bytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        // output_scanline picks the destination row, so each call fills the next row of the
        // top-down sample buffer.
        JSAMPROW row = samples.data() + info.output_scanline * row_bytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return samples;
}

std::vector<uint8_t> encode_gif(int width, int height, const std::vector<uint8_t>& global_palette,
                                const std::vector<GifFrameSpec>& frames,
                                std::optional<int> loop_count) {
    std::vector<uint8_t> out;
    int error = 0;
    // giflib reports an open failure through error; the output vector becomes the handle's
    // UserData for append_gif.
    GifFileType* gif = EGifOpen(&out, append_gif, &error);
    check(gif != nullptr);
    // Marks the file as GIF89, the version that defines the extension blocks written below.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = colour_map(global_palette);
    // Colour resolution 8 and background index 0; the global map is freed straight after it has
    // been written.
    check(EGifPutScreenDesc(gif, width, height, 8, 0, global) == GIF_OK);
    GifFreeMapObject(global);
    // The NETSCAPE2.0 application block carries the sub-block {1, low byte, high byte}; a loop
    // count of 5 gives {1, 5, 0}.
    if (loop_count) {
        uint8_t loop[] = {1, uint8_t(*loop_count), uint8_t(*loop_count >> 8)};
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK);
        check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK);
        check(EGifPutExtensionBlock(gif, 3, loop) == GIF_OK);
        check(EGifPutExtensionTrailer(gif) == GIF_OK);
    }
    for (const GifFrameSpec& f : frames) {
        if (f.control) {
            const GifControl& c = *f.control;
            // Packed byte: disposal in bits 2–4, the transparency flag in bit 0; disposal 2 with
            // index 3 gives (2 << 2) | 1 = 9. The delay goes low byte first, and an index of -1 is
            // written as 0 with the flag clear.
            uint8_t block[] = {uint8_t((c.disposal & 7) << 2 | (c.transparent_index >= 0)),
                               uint8_t(c.delay), uint8_t(c.delay >> 8),
                               uint8_t(c.transparent_index >= 0 ? c.transparent_index : 0)};
            check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK);
        }
        ColorMapObject* local = colour_map(f.local_palette);
        check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) ==
              GIF_OK);
        GifFreeMapObject(local);
        // An interlaced frame is written in the order of its four passes.
        std::vector<int> rows;
        // Passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2; for a height of 11 the
        // order is 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
        if (f.interlaced) {
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < f.height; y += start == 0 ? 8 : start * 2)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            // Each row starts at y times the frame width in the row-major index vector; the
            // const_cast only fits EGifPutLine's signature.
            auto* row = const_cast<GifPixelType*>(f.indices.data() + size_t(y) * size_t(f.width));
            check(EGifPutLine(gif, row, f.width) == GIF_OK);
        }
        // giflib forgets a local colour table when the next frame has none; let it go here.
        GifFreeMapObject(gif->Image.ColorMap);
        // Clearing the pointer keeps EGifCloseFile and the next frame from seeing the freed map.
        gif->Image.ColorMap = nullptr;
    }
    // Closing writes the trailer and releases the handle; the vector then holds the whole file.
    check(EGifCloseFile(gif, &error) == GIF_OK);
    return out;
}

} // namespace qelmar::test
