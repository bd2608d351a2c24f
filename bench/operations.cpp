// The layer operations on a 1280 × 720 picture of random pixels, on the worker pool as the
// engine runs them (wall-clock times):
//   BM_Blur/r2, BM_Blur/r64          the box blur in both directions: the cost does not grow with
//                                    the radius
//   BM_ScaleBilinear/qelmar          bilinear scaling to 1920 × 1080
//   BM_ScaleBilinear/pixman          pixman's bilinear transform of the same pictures, one thread
//   BM_CrossFade/qelmar              the cross-fade of two pictures into a third
//   BM_CrossFade/memcpy3             memcpy of the same bytes three times, one thread
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <random>

#include "display/worker_pool.h"
#include "graphics/layer_buffer.h"
#include "graphics/operations/filters.h"
#include "graphics/operations/transitions.h"
#include "graphics/pixel_ops.h"
#include "graphics/scalers.h"
#include "platform/system.h"

namespace {
using namespace qelmar;
using namespace qelmar::graphics;

// Inputs are kWidth × kHeight; scaling writes kScaledWidth × kScaledHeight, a factor of 1.5 in
// each direction.
constexpr int kWidth = 1280, kHeight = 720, kScaledWidth = 1920, kScaledHeight = 1080;

// Owns a LayerBuffer filled with random 32-bit pixels from its seed; the seeds 1, 2 and 3 give
// each picture different contents.
struct Picture {
    LayerBuffer buffer;
    Picture(int w, int h, uint32_t seed) {
        allocate_layer_buffer(buffer, w, h);
        std::mt19937 rng(seed);
        const Surface s = buffer.picture();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.row32(y)[x] = rng();
    }
    // view() returns a Surface over the same buffer, so writes through it change the pixels even
    // of a const Picture.
    Surface view() const { return buffer.picture(); }
};

// The same clamp of the processor count to 1..4 workers that the composition runs use.
std::unique_ptr<display::WorkerPool> start_pool() {
    return display::WorkerPool::start(std::min(4, std::max(1, platform::processor_count())));
}

// Each iteration blurs the unchanged source into dest, so no result ever feeds back into the
// input; items count pixels, not radius, so r2 and r64 compare directly.
void BM_Blur(benchmark::State& state, int radius) {
    const Picture source(kWidth, kHeight, 1), dest(kWidth, kHeight, 2);
    auto pool = start_pool();
    for (auto _ : state) {
        box_blur(source.view(), dest.view(), radius, BlurDirection::Both, true, pool.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_ScaleBilinear_qelmar(benchmark::State& state) {
    const Picture source(kWidth, kHeight, 1), dest(kScaledWidth, kScaledHeight, 2);
    // The sharpening settings are made once, outside the timed loop.
    const Sharpening sharpening = make_sharpening();
    auto pool = start_pool();
    for (auto _ : state) {
        scale_bilinear(source.view(), dest.view(), sharpening, false, pool.get());
        benchmark::ClobberMemory();
    }
    // Items count output pixels: 1920 × 1080 = 2 073 600 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kScaledWidth * kScaledHeight);
}

void BM_ScaleBilinear_pixman(benchmark::State& state) {
    const Picture source(kWidth, kHeight, 1), dest(kScaledWidth, kScaledHeight, 2);
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(source.buffer.data()),
                                                    kWidth * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kScaledWidth, kScaledHeight,
                                                  reinterpret_cast<uint32_t*>(dest.buffer.data()),
                                                  kScaledWidth * 4);
    // pixman's transform maps destination coordinates to source ones, so the scale is source over
    // destination: 1280 / 1920 ≈ 0.667 across and 720 / 1080 ≈ 0.667 down.
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(kWidth) / kScaledWidth),
                                pixman_double_to_fixed(double(kHeight) / kScaledHeight));
    pixman_image_set_transform(from, &scale);
    // The filter is set on the source image, so samples that fall between pixels interpolate
    // bilinearly.
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // PIXMAN_OP_SRC replaces the destination pixels rather than blending over them.
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kScaledWidth,
                                 kScaledHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
    state.SetItemsProcessed(int64_t(state.iterations()) * kScaledWidth * kScaledHeight);
}

void BM_CrossFade_qelmar(benchmark::State& state) {
    const Picture first(kWidth, kHeight, 1), second(kWidth, kHeight, 2), dest(kWidth, kHeight, 3);
    const auto ops = make_pixel_ops(detect_cpu_features(), true, true);
    auto pool = start_pool();
    for (auto _ : state) {
        cross_fade(*ops, first.view(), second.view(), dest.view(), 0, 0, 100, pool.get());
        benchmark::ClobberMemory();
    }
    // Bytes count one picture per iteration, 1280 × 720 × 4 = 3 686 400, the same as memcpy3, so
    // the two throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// Three copies of one picture's size stand for reading two pictures and writing a third; the last
// copy writes into first, so first's contents change between iterations.
void BM_CrossFade_memcpy3(benchmark::State& state) {
    const Picture first(kWidth, kHeight, 1), second(kWidth, kHeight, 2), dest(kWidth, kHeight, 3);
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    for (auto _ : state) {
        std::memcpy(dest.buffer.data(), first.buffer.data(), bytes);
        std::memcpy(dest.buffer.data(), second.buffer.data(), bytes);
        std::memcpy(first.buffer.data(), dest.buffer.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// BENCHMARK_CAPTURE passes the radius as an extra argument and names the runs BM_Blur/r2 and
// BM_Blur/r64.
BENCHMARK_CAPTURE(BM_Blur, r2, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Blur, r64, 64)->UseRealTime()->Unit(benchmark::kMillisecond);
// Real time is reported because the pool's workers do the scaling, the blur and the fade.
BENCHMARK(BM_ScaleBilinear_qelmar)
    ->Name("BM_ScaleBilinear/qelmar")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleBilinear_pixman)
    ->Name("BM_ScaleBilinear/pixman")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossFade_qelmar)
    ->Name("BM_CrossFade/qelmar")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossFade_memcpy3)
    ->Name("BM_CrossFade/memcpy3")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
