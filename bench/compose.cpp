// Composition of a 1280 × 720 layer set of 8 full-size layers with alpha (random colours and
// alpha, so no shortcut applies) and one 64 × 64 layer above them, on the worker pool:
//   BM_Compose/full    everything changed: the whole set is recomposed
//   BM_Compose/small   only the small layer moved by one pixel: its old and new places
//   BM_Compose/pixman  the same 8 full-frame OVER blends with pixman, one thread
// Times are wall-clock times (the pool's workers do the work).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "display/worker_pool.h"
#include "graphics/composition.h"
#include "platform/system.h"

namespace {
using namespace qelmar;
using namespace qelmar::graphics;

// kLayers counts only the full-size layers; LayerSet adds one more of kSmall × kSmall, so the
// group holds 9 layers in all.
constexpr int kWidth = 1280, kHeight = 720, kLayers = 8, kSmall = 64;

// Writes one generator output per pixel in row order, so colour and alpha both vary from pixel to
// pixel.
void fill_random(const Surface& picture, std::mt19937& rng) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.row32(y)[x] = rng();
}

// Built once through layer_set() and shared by both composition runs, so the group, its buffers
// and the pool carry over from one benchmark to the next.
struct LayerSet {
    Layers layers;
    ObjectNode* set = nullptr;
    ObjectNode* small = nullptr;
    PixelOps ops{choose_pixel_form(detect_cpu_features(), true, true)};
    // The worker count is the processor count clamped to 1..4: 2 processors give 2 workers, 16
    // give 4, and a report of 0 still gives 1.
    std::unique_ptr<display::WorkerPool> pool =
        display::WorkerPool::start(std::min(4, std::max(1, platform::processor_count())));

    LayerSet() {
        std::mt19937 rng(2024);
        layers.create_root(kWidth, kHeight);
        std::string missing;
        BufferError error;
        set = layers.create_blank_group("W0", kWidth, kHeight, 1, missing, error);
        // k runs up to kLayers inclusive: the first kLayers nodes get full-frame buffers, and the
        // last one, kept in small, gets the kSmall × kSmall buffer.
        for (int k = 0; k <= kLayers; ++k) {
            ObjectNode* node =
                layers.tree.create("W0/layer" + std::to_string(k), false, 1, nullptr);
            LayerRecord& layer = layers.attach_new_record(*node);
            int size_w = k < kLayers ? kWidth : kSmall, size_h = k < kLayers ? kHeight : kSmall;
            allocate_layer_buffer(layer.pixels, size_w, size_h);
            layer.width = size_w;
            layer.height = size_h;
            layer.alpha = true;
            fill_random(layer.picture(), rng);
            if (k == kLayers) small = node;
        }
    }
    // Composes the whole group with a fresh Composer on the shared pool, then resets the change
    // state, so each iteration starts from only what it marks itself.
    void compose() {
        CompositionError error;
        Composer(layers, ops, pool.get()).compose(*set, false, error);
        layers.reset_change_state();
    }
};

LayerSet& layer_set() {
    static LayerSet built;
    return built;
}

void BM_Compose_full(benchmark::State& state) {
    LayerSet& s = layer_set();
    for (auto _ : state) {
        // Marking the group changed makes the compose below redo the whole set every iteration.
        Layers::mark_layer_changed(*s.set);
        s.compose();
    }
    // Items count the full-size layers only: 8 × 1280 × 720 = 7 372 800 pixels per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayers * kWidth * kHeight);
}

// No items are counted here, so this run reports time alone.
void BM_Compose_small(benchmark::State& state) {
    LayerSet& s = layer_set();
    LayerRecord& small = *layer_of(*s.small);
    for (auto _ : state) {
        Layers::mark_area_changed(*s.small); // the old place
        // x steps 0, 1, … 1215 and then wraps to 0, because kWidth − kSmall is 1216, so the
        // layer's right edge never passes column 1279.
        small.x = (small.x + 1) % (kWidth - kSmall);
        small.y = 300;
        Layers::mark_area_changed(*s.small); // the new place
        s.compose();
    }
}

void BM_Compose_pixman(benchmark::State& state) {
    std::mt19937 rng(2024);
    std::vector<std::vector<uint32_t>> sources(kLayers, std::vector<uint32_t>(kWidth * kHeight));
    for (auto& source : sources)
        for (auto& p : source) p = rng();
    // The target starts fully transparent and is never cleared, so each iteration blends onto
    // whatever the previous one left.
    std::vector<uint32_t> target(kWidth * kHeight, 0);
    std::vector<pixman_image_t*> images;
    for (auto& source : sources)
        images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                  source.data(), kWidth * 4));
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
    for (auto _ : state) {
        for (pixman_image_t* image : images)
            pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, dest, 0, 0, 0, 0, 0, 0,
                                     kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* image : images) pixman_image_unref(image);
    pixman_image_unref(dest);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayers * kWidth * kHeight);
}

// Real time is reported because the pool's workers, not the timing thread, do the composition.
BENCHMARK(BM_Compose_full)->Name("BM_Compose/full")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compose_small)
    ->Name("BM_Compose/small")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compose_pixman)
    ->Name("BM_Compose/pixman")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
