// Pixel-perfect scaling of a 640 × 360 picture three times (1920 × 1080, a 1080p fullscreen),
// on the calling thread:
//   BM_ScaleWhole/qelmar   graphics::scale_whole, each pixel as a 3 × 3 block
//   BM_ScaleWhole/nearest  the nearest-neighbour scaler to the same size
//   BM_ScaleWhole/pixman   pixman's SRC with a nearest filter and a scaling transform
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>

#include "graphics/layer_buffer.h"
#include "graphics/scalers.h"

namespace {
using namespace qelmar;

// A factor of 3 turns the 640 × 360 source into 1920 × 1080, and every benchmark writes that whole
// destination.
constexpr int kWidth = 640, kHeight = 360, kFactor = 3;

// Owns the source and a destination three times its size. The source is filled from a fixed seed
// of 7, so every run and every benchmark scales the same pixels.
struct Pictures {
    graphics::LayerBuffer source, dest;
    Pictures() {
        graphics::allocate_layer_buffer(source, kWidth, kHeight);
        graphics::allocate_layer_buffer(dest, kWidth * kFactor, kHeight * kFactor);
        std::mt19937 rng(7);
        const Surface s = source.picture();
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) s.row32(y)[x] = rng();
    }
};

void BM_ScaleWhole_qelmar(benchmark::State& state) {
    Pictures p;
    for (auto _ : state) {
        // Writes the whole destination; ClobberMemory below keeps these writes from being treated
        // as unused and dropped.
        graphics::scale_whole(p.source.picture(), kFactor, p.dest.picture(), nullptr);
        benchmark::ClobberMemory();
    }
    // Counts destination bytes at 4 per pixel: 640 × 360 × 9 × 4 = 8,294,400 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kFactor * kFactor * 4);
}

void BM_ScaleWhole_nearest(benchmark::State& state) {
    Pictures p;
    for (auto _ : state) {
        // The source rectangle is the whole picture, and the destination picture's size sets the
        // factor of 3.
        graphics::scale_nearest(p.source.picture(), 0, 0, kWidth, kHeight, p.dest.picture(),
                                nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kFactor * kFactor * 4);
}

void BM_ScaleWhole_pixman(benchmark::State& state) {
    Pictures p;
    const Surface s = p.source.picture(), d = p.dest.picture();
    // The pixman images use the LayerBuffers' own pixel memory and strides, so they must be
    // unreferenced before Pictures goes out of scope.
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, s.width, s.height, reinterpret_cast<uint32_t*>(s.pixels), int(s.stride));
    pixman_image_t* dest = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, d.width, d.height, reinterpret_cast<uint32_t*>(d.pixels), int(d.stride));
    pixman_transform_t transform;
    // A pixman transform maps destination coordinates to source coordinates, so the scale is 1/3.
    // For example, destination x = 300 samples source x = 100.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / kFactor),
                                pixman_double_to_fixed(1.0 / kFactor));
    pixman_image_set_transform(source, &transform);
    // A nearest filter gives each source pixel a 3 × 3 block, as the other two scalers do.
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        // SRC replaces every destination pixel in the d.width × d.height rectangle, with no
        // blending.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0, d.width,
                                 d.height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    pixman_image_unref(dest);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kFactor * kFactor * 4);
}

} // namespace

// Times are reported in microseconds under the names BM_ScaleWhole/qelmar, /nearest and /pixman.
BENCHMARK(BM_ScaleWhole_qelmar)->Name("BM_ScaleWhole/qelmar")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleWhole_nearest)->Name("BM_ScaleWhole/nearest")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleWhole_pixman)->Name("BM_ScaleWhole/pixman")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
