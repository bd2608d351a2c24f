// The row functions over a 1280 × 720 picture, row by row as composition calls them, beside
// pixman's compositing of the same pictures, memcpy, and our own scalar and SSE2 forms:
//   Over           mode 0 with source alpha at full opacity (pixman: OVER, a8r8g8b8)
//   OverOpacity    the same at opacity 128 (pixman: OVER through a solid 0x80 mask)
//   Copy           mode 0 of an opaque source at full opacity
//   Multiply       mode 3 with source alpha at full opacity
//   BuildTables    building every lookup table (memset: writing as many bytes)
// The source has random colours and random alpha, so no shortcut for fully transparent or
// opaque pixels applies; the destination is opaque.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/pixel_ops.h"

namespace {
using namespace qelmar::graphics;

constexpr int kWidth = 1280, kHeight = 720;
constexpr size_t kRowBytes = kWidth * 4;

struct Pictures {
    std::vector<uint32_t> src, dst; // the destination of each run starts from this
    Pictures() : src(size_t(kWidth) * kHeight), dst(src.size()) {
        std::mt19937 rng(2024);
        for (auto& p : src) p = rng();
        for (auto& p : dst) p = rng() | 0xFF000000u;
    }
};

const Pictures& pictures() {
    static const Pictures built;
    return built;
}

// The form the engine would choose on this machine, and the scalar and SSE2 forms beside it.
const PixelOps& chosen() {
    static const PixelOps ops(choose_pixel_form(detect_cpu_features(), true, true));
    return ops;
}
const PixelOps& scalar() {
    static const PixelOps ops(PixelForm::Scalar);
    return ops;
}
const PixelOps& sse2() {
    static const PixelOps ops(PixelForm::Sse2);
    return ops;
}

void count_pixels(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// Our blend function of (source alpha, mode, opacity) over every row of the picture.
void blend_rows(benchmark::State& state, const PixelOps& ops, bool source_alpha, int mode,
                int opacity) {
    std::vector<uint32_t> dst = pictures().dst;
    const auto* src = reinterpret_cast<const uint8_t*>(pictures().src.data());
    auto* out = reinterpret_cast<uint8_t*>(dst.data());
    BlendRow row = ops.blend_row(source_alpha, mode, opacity);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            row(out + y * kRowBytes, src + y * kRowBytes, opacity, kRowBytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

// pixman's OVER of the source onto the destination, through a solid mask of `mask_alpha`
// (none for 0xFFFF).
void pixman_over(benchmark::State& state, uint16_t mask_alpha) {
    std::vector<uint32_t> src = pictures().src, dst = pictures().dst;
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), int(kRowBytes));
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), int(kRowBytes));
    pixman_color_t colour = {0, 0, 0, mask_alpha};
    pixman_image_t* mask = mask_alpha == 0xFFFF ? nullptr : pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(target);
    pixman_image_unref(source);
    count_pixels(state);
}

void BM_Over_qelmar(benchmark::State& s) {
    blend_rows(s, chosen(), true, 0, 256);
}
void BM_Over_sse2(benchmark::State& s) {
    blend_rows(s, sse2(), true, 0, 256);
}
void BM_Over_scalar(benchmark::State& s) {
    blend_rows(s, scalar(), true, 0, 256);
}
void BM_Over_pixman(benchmark::State& s) {
    pixman_over(s, 0xFFFF);
}
BENCHMARK(BM_Over_qelmar)->Name("BM_Over/qelmar");
BENCHMARK(BM_Over_pixman)->Name("BM_Over/pixman");
BENCHMARK(BM_Over_sse2)->Name("BM_Over/sse2");
BENCHMARK(BM_Over_scalar)->Name("BM_Over/scalar");

void BM_OverOpacity_qelmar(benchmark::State& s) {
    blend_rows(s, chosen(), true, 0, 128);
}
void BM_OverOpacity_sse2(benchmark::State& s) {
    blend_rows(s, sse2(), true, 0, 128);
}
void BM_OverOpacity_scalar(benchmark::State& s) {
    blend_rows(s, scalar(), true, 0, 128);
}
void BM_OverOpacity_pixman(benchmark::State& s) {
    pixman_over(s, 0x8080);
}
BENCHMARK(BM_OverOpacity_qelmar)->Name("BM_OverOpacity/qelmar");
BENCHMARK(BM_OverOpacity_pixman)->Name("BM_OverOpacity/pixman");
BENCHMARK(BM_OverOpacity_sse2)->Name("BM_OverOpacity/sse2");
BENCHMARK(BM_OverOpacity_scalar)->Name("BM_OverOpacity/scalar");

void BM_Copy_qelmar(benchmark::State& s) {
    blend_rows(s, chosen(), false, 0, 256);
}
void BM_Copy_scalar(benchmark::State& s) {
    blend_rows(s, scalar(), false, 0, 256);
}
void BM_Copy_memcpy(benchmark::State& state) {
    std::vector<uint32_t> dst = pictures().dst;
    const auto* src = reinterpret_cast<const uint8_t*>(pictures().src.data());
    auto* out = reinterpret_cast<uint8_t*>(dst.data());
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(out + y * kRowBytes, src + y * kRowBytes, kRowBytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}
BENCHMARK(BM_Copy_qelmar)->Name("BM_Copy/qelmar");
BENCHMARK(BM_Copy_memcpy)->Name("BM_Copy/memcpy");
BENCHMARK(BM_Copy_scalar)->Name("BM_Copy/scalar");

void BM_Multiply_qelmar(benchmark::State& s) {
    blend_rows(s, chosen(), true, 3, 256);
}
void BM_Multiply_sse2(benchmark::State& s) {
    blend_rows(s, sse2(), true, 3, 256);
}
void BM_Multiply_scalar(benchmark::State& s) {
    blend_rows(s, scalar(), true, 3, 256);
}
BENCHMARK(BM_Multiply_qelmar)->Name("BM_Multiply/qelmar");
BENCHMARK(BM_Multiply_sse2)->Name("BM_Multiply/sse2");
BENCHMARK(BM_Multiply_scalar)->Name("BM_Multiply/scalar");

void BM_BuildTables_qelmar(benchmark::State& state) {
    for (auto _ : state) {
        PixelTables tables;
        benchmark::DoNotOptimize(tables.blend(18));
    }
}
void BM_BuildTables_memset(benchmark::State& state) {
    // The tables' bytes: two signed products, the reciprocals, two saturation tables, 16 modes.
    std::vector<uint8_t> bytes(2 * 257 * 512 * 2 + 256 * 256 * 2 + 2 * 511 + 16 * 65536);
    for (auto _ : state) {
        std::memset(bytes.data(), 1, bytes.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildTables_qelmar)->Name("BM_BuildTables/qelmar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTables_memset)->Name("BM_BuildTables/memset")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
