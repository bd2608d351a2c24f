// Decoding pictures into a layer's picture, side by side with the libraries decoding the same
// files alone into a plain buffer: a 1920 x 1080 PNG (libpng) and JPEG (libjpeg-turbo), and an
// animated GIF (giflib's whole-file decode).
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "graphics/images/load.h"
#include "images/image_files.h"
#include "resources/files.h"

namespace {

using namespace qelmar;

// The size of the generated PNG and JPEG pictures; the GIF uses its own 480 × 270.
constexpr int kWidth = 1920, kHeight = 1080;

// Something like a photograph: smooth light and shade, edges, and a little noise.
std::vector<uint8_t> photo(int width, int height) {
    // Produces interleaved RGB, three bytes per pixel, in row order; the reserve sizes the vector
    // up front so the push_backs never reallocate.
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // noise advances by a linear congruential step that wraps mod 2^32; its top 4 bits
            // (0..15) minus 8 give a grain of −8..7.
            noise = noise * 1103515245 + 12345;
            int grain = int(noise >> 28) - 8;
            // shade stays within 0..1; channel c scales it by 0.6, 0.8 or 1.0, and the result is
            // clamped to 0..255 before narrowing, e.g. shade 1, c 2, a stripe and grain 7 give
            // 302, stored as 255.
            double shade = 0.5 + 0.5 * std::sin(x * 0.011) * std::cos(y * 0.017);
            // Cells of 97 × 61 pixels, with one in three along x/97 + y/61 lit, give the picture
            // hard edges for the codecs to keep.
            bool stripe = (x / 97 + y / 61) % 3 == 0;
            for (int c = 0; c < 3; ++c) {
                double v = 255 * shade * (0.6 + 0.2 * c) + (stripe ? 40 : 0) + grain;
                rgb.push_back(uint8_t(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return rgb;
}

// Each file is encoded once, on first use, and shared by both sides of a comparison, so both
// decode the same bytes and the encoding happens before any timing loop starts.
const std::vector<uint8_t>& png_file() {
    static const auto file =
        test::encode_png(kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8, photo(kWidth, kHeight));
    return file;
}

const std::vector<uint8_t>& jpeg_file() {
    static const auto file = test::encode_jpeg(kWidth, kHeight, 3, photo(kWidth, kHeight), 90);
    return file;
}

// 24 frames of 480 x 270: a ball moving over a shaded background, 256 colours.
const std::vector<uint8_t>& gif_file() {
    // An immediately invoked lambda, so the whole GIF is built only on the first call.
    static const auto file = [] {
        const int w = 480, h = 270;
        std::vector<uint8_t> palette;
        // The palette holds 256 RGB triples, 768 bytes.
        for (int i = 0; i < 256; ++i)
            palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2 + 64)});
        std::vector<test::GifFrameSpec> frames;
        for (int f = 0; f < 24; ++f) {
            test::GifFrameSpec frame{0, 0, w, h};
            frame.control = test::GifControl{1, 4, -1};
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // The ball's centre starts at x = 40 and moves 17 pixels per frame (x = 431 in
                    // frame 23) at y = 135; 900 is the squared radius of 30.
                    int dx = x - 40 - f * 17, dy = y - 135;
                    bool ball = dx * dx + dy * dy < 900;
                    // Background indices (x + y) / 3 reach at most (479 + 269) / 3 = 249.
                    frame.indices.push_back(uint8_t(ball ? 255 - (dx + dy) / 4 : (x + y) / 3));
                }
            }
            frames.push_back(std::move(frame));
        }
        return test::encode_gif(w, h, palette, frames, 0);
    }();
    return file;
}

// Items count whole pictures, one per iteration; a failed decode marks the run with an error
// instead of stopping it.
void decode_into_layer(benchmark::State& state, const std::vector<uint8_t>& file, uint8_t type) {
    images::LayerPicture picture; // kept, like a layer's, from one load to the next
    for (auto _ : state) {
        if (images::decode_image(file, type, picture).failed) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.pixels.surface().pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_LoadPng_qelmar(benchmark::State& state) {
    decode_into_layer(state, png_file(), resources::kTypePng);
}
void BM_LoadJpeg_qelmar(benchmark::State& state) {
    decode_into_layer(state, jpeg_file(), resources::kTypeJpg);
}
void BM_LoadGif_qelmar(benchmark::State& state) {
    decode_into_layer(state, gif_file(), resources::kTypeGif);
}

// A read cursor over an in-memory file, handed to libpng through its io pointer.
struct PngSource {
    const std::vector<uint8_t>* file;
    size_t position;
};

// The libpng read callback: copies count bytes from the current position and then advances the
// position past them.
void read_png(png_structp png, png_bytep out, size_t count) {
    auto& source = *static_cast<PngSource*>(png_get_io_ptr(png));
    std::memcpy(out, source.file->data() + source.position, count);
    source.position += count;
}

// libpng alone: the rows as stored (RGB), into a plain buffer.
void BM_LoadPng_lib(benchmark::State& state) {
    // The output buffer holds 3 bytes per pixel and is allocated once, outside the loop, so only
    // decoding is timed.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        // Each iteration gets a fresh read struct and starts the cursor from 0, since one pass
        // consumes the stream.
        PngSource source{&png_file(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by longjmp back to this point; the run aborts there rather than
        // being skipped.
        if (setjmp(png_jmpbuf(png))) std::abort();
        png_set_read_fn(png, &source, read_png);
        png_read_info(png, info);
        // No transforms are set, so each row arrives as stored RGB and lands at offset y × 1920 ×
        // 3 = y × 5760.
        for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
            png_read_row(png, pixels.data() + size_t(y) * kWidth * 3, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// libjpeg-turbo alone, with its default settings: RGB rows into a plain buffer.
void BM_LoadJpeg_lib(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    const std::vector<uint8_t>& file = jpeg_file();
    for (auto _ : state) {
        // Both structs are zero-initialised; the standard error manager ends the process on a
        // fatal error, so this run has no error path of its own.
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // One scanline per call, written at output_scanline × kWidth × 3 before the library
        // advances output_scanline.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

struct GifSource {
    const std::vector<uint8_t>* file;
    size_t position;
};

// The giflib input callback copies at most what remains, so a request past the end gets a short
// read: asking for 10 with 4 left copies and returns 4.
int read_gif(GifFileType* gif, GifByteType* out, int count) {
    auto& source = *static_cast<GifSource*>(gif->UserData);
    size_t n = std::min(size_t(count), source.file->size() - source.position);
    std::memcpy(out, source.file->data() + source.position, n);
    source.position += n;
    return int(n);
}

// giflib alone: its whole-file decode of every frame.
void BM_LoadGif_giflib(benchmark::State& state) {
    // DGifSlurp decodes every frame into SavedImages and DGifCloseFile frees them, so each
    // iteration includes allocation and release.
    for (auto _ : state) {
        GifSource source{&gif_file(), 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&source, read_gif, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(gif->SavedImages);
        DGifCloseFile(gif, &error);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_LoadPng_qelmar)->Name("BM_LoadPng/qelmar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng_lib)->Name("BM_LoadPng/lib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg_qelmar)->Name("BM_LoadJpeg/qelmar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg_lib)->Name("BM_LoadJpeg/lib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGif_qelmar)->Name("BM_LoadGif/qelmar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGif_giflib)->Name("BM_LoadGif/giflib")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
