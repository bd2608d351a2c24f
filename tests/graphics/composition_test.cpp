// Composition of a group from its children: which children are drawn, where, through which blend
// function, and that only the pending region is touched. Expected pixels come from the pixel
// formulas written out in reference.h.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/composition.h"
#include "reference.h"

namespace qelmar::graphics {
namespace {

using reference::Template;

// Built once on first use and shared by every composer in these tests, so all of them run the
// scalar pixel routines.
const PixelOps& scalar_ops() {
    static const PixelOps ops(PixelForm::Scalar);
    return ops;
}

// Runs every job in three uneven slices, the last first, on the calling thread.
class SlicedJobs final : public RowJobs {
  public:
    // Splits at a fifth and a half: rows 0..8 give a = 1 and b = 4, so the jobs cover 4..8, 0..1
    // and 1..4, each row once and out of order. Below two rows, some slices are empty.
    void run(int first, int end, const RowJob& job) override {
        int n = end - first;
        int a = first + n / 5, b = first + n / 2;
        job(b, end);
        job(first, a);
        job(a, b);
        // Counts calls so a test can check that the composer handed work to the jobs at all.
        ++runs;
    }
    int runs = 0;
};

// The layer set "W0" of 16 x 8 under a root of the same size.
class Composition : public testing::Test {
  protected:
    Composition() {
        layers.create_root(16, 8);
        std::string missing;
        BufferError error;
        set = layers.create_blank_group("W0", 16, 8, 1, missing, error);
    }

    // A leaf with a picture of random pixels (its alpha bytes too).
    ObjectNode* leaf(const std::string& name, int64_t x, int64_t y, int w, int h) {
        // The "W0/" prefix makes it a child of the set; the random bytes come from the fixture's
        // seeded generator, so each leaf differs from the next but every run repeats them.
        ObjectNode* node = layers.tree.create("W0/" + name, false, 1, nullptr);
        LayerRecord& layer = layers.attach_new_record(*node);
        layer.x = x, layer.y = y, layer.width = w, layer.height = h;
        EXPECT_EQ(allocate_layer_buffer(layer.pixels, w, h), BufferError::None);
        Surface p = layer.picture();
        for (int row = 0; row < h; ++row)
            for (int i = 0; i < w * 4; ++i) p.row(row)[i] = uint8_t(rng());
        return node;
    }
    static LayerRecord& record(ObjectNode* node) { return *layer_of(*node); }
    Surface target() { return record(set).picture(); }
    void fill_target(uint8_t value) {
        // 16 pixels of 4 bytes per row.
        for (int y = 0; y < 8; ++y) std::fill_n(target().row(y), 16 * 4, value);
    }
    // Composes the whole set, every group in it changed. `every_row_on_the_jobs`: even the
    // smallest jobs go to `jobs`.
    int compose(RowJobs* jobs = nullptr, bool every_row_on_the_jobs = false) {
        // Every group is marked changed after the reset, so the whole set is redrawn rather than a
        // pending region.
        layers.reset_change_state();
        mark_groups(*set);
        Composer composer(layers, scalar_ops(), jobs);
        // A small-job size of 0 sends even the 8-row target to `jobs`, so SlicedJobs is really
        // exercised.
        if (every_row_on_the_jobs) composer.set_small_job_pixels(0);
        return composer.compose(*set, false, error);
    }
    static void mark_groups(ObjectNode& node) {
        if (!node.group) return;
        Layers::mark_layer_changed(node);
        for (auto& child : node.children) mark_groups(*child);
    }
    std::vector<uint8_t> pixel(int x, int y) {
        const uint8_t* p = target().at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    static std::vector<uint8_t> pixel_of(ObjectNode* node, int x, int y) {
        const uint8_t* p = record(node).picture().at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }

    std::mt19937 rng{7};
    Layers layers;
    ObjectNode* set = nullptr;
    CompositionError error;
};

TEST_F(Composition, OnlyThePendingRegionIsTouched) {
    ObjectNode* child = leaf("c", 0, 0, 16, 8);
    record(child).alpha = true;
    fill_target(0x11);
    // Nothing is marked changed, so only the pending region set below decides what is redrawn; its
    // corners are inclusive, as the loop checks.
    layers.reset_change_state();
    LayerRecord& g = record(set);
    g.pending = {3, 2, 5, 4};
    g.region_valid = true;
    ASSERT_EQ(Composer(layers, scalar_ops(), nullptr).compose(*set, false, error), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 3 && x <= 5 && y >= 2 && y <= 4;
            std::vector<uint8_t> want(4, 0x11);
            if (inside) { // cleared, then the child over it (rows of three: the last unpaired)
                want.assign(4, 0);
                reference::blend_pixel(Template::T3, 0, want.data(), pixel_of(child, x, y).data(),
                                       256, 0, x == 5);
            }
            ASSERT_EQ(pixel(x, y), want) << x << ", " << y;
        }
    // The displayed region becomes the pending one.
    EXPECT_EQ(g.display, (PixelRect{3, 2, 5, 4}));
    EXPECT_TRUE(g.alpha); // a layer set has alpha
}

TEST_F(Composition, DrawingStartsAtTheTopMostChildThatCoversTheRegion) {
    ObjectNode* below = leaf("below", 0, 0, 16, 8);
    // 18 x 10 at (-1, -1) spans the whole 16 x 8 set, opaque and in the plain mode, so the child
    // under it is never drawn.
    ObjectNode* cover = leaf("cover", -1, -1, 18, 10);
    ObjectNode* above = leaf("above", 2, 1, 2, 1);
    record(above).blend_mode = 1;
    fill_target(0x11);
    ASSERT_EQ(compose(), 0);
    EXPECT_FALSE(record(below).drawn);
    EXPECT_TRUE(record(cover).drawn && record(above).drawn);
    // Set pixel (2, 1) is cover's (3, 2) because cover starts at (-1, -1); above's (0, 0) lands
    // there too and is blended over it in mode 1.
    std::vector<uint8_t> want = pixel_of(cover, 3, 2); // copied, alpha too
    reference::blend_pixel(Template::T1, 1, want.data(), pixel_of(above, 0, 0).data(), 256, 0,
                           false);
    EXPECT_EQ(pixel(2, 1), want);
    EXPECT_EQ(pixel(9, 5), pixel_of(cover, 10, 6));

    // What keeps a child from covering: each attribute in turn.
    struct Case {
        const char* what;
        void (*change)(LayerRecord&);
    };
    // Each change alone stops cover from covering: opacity 255 falls short of 256, and width 16
    // from x -1 leaves column 15 uncovered.
    const Case spoilers[] = {
        {"visible 2", [](LayerRecord& l) { l.visible = 2; }},
        {"blend mode", [](LayerRecord& l) { l.blend_mode = 6; }},
        {"opacity", [](LayerRecord& l) { l.opacity = 255; }},
        {"alpha", [](LayerRecord& l) { l.alpha = true; }},
        {"mask", [](LayerRecord& l) { l.mask_name = "m", l.mask_threshold = 255; }},
        {"size", [](LayerRecord& l) { l.width = 16; }},
    };
    for (const Case& c : spoilers) {
        LayerRecord& layer = record(cover);
        // Captures the original x and width and puts back the values under which cover covers.
        auto restore = [&, x = layer.x, w = layer.width] {
            layer.visible = 1, layer.blend_mode = 0, layer.opacity = 256, layer.alpha = false;
            layer.mask_name.clear(), layer.mask_threshold = 256, layer.x = x, layer.width = w;
        };
        c.change(layer);
        // Cleared before each pass so the check sees only this composition.
        record(below).drawn = false;
        ASSERT_EQ(compose(), 0);
        EXPECT_TRUE(record(below).drawn) << c.what;
        restore();
    }
}

TEST_F(Composition, HiddenTransparentShutAndTextureChildrenAreSkipped) {
    // Each change alone makes the child undrawn, leaving the cleared set at 0 where it would lie.
    const std::vector<void (*)(LayerRecord&)> skips = {
        [](LayerRecord& l) { l.visible = 0; },
        [](LayerRecord& l) { l.opacity = 0; },
        [](LayerRecord& l) { l.mask_name = "m", l.mask_threshold = 0; },
        [](LayerRecord& l) { l.texture_mode = 1; },
    };
    for (size_t k = 0; k < skips.size(); ++k) {
        ObjectNode* child = leaf("c", 1, 1, 2, 2);
        skips[k](record(child));
        ASSERT_EQ(compose(), 0);
        EXPECT_FALSE(record(child).drawn) << k;
        EXPECT_EQ(pixel(1, 1), std::vector<uint8_t>(4, 0)) << k;
        // Removing the child lets the next case create a fresh "c".
        layers.remove(*child, [](ObjectNode&) {});
    }
}

TEST_F(Composition, ChildrenAreClippedAtTheEdgesOfTheSet) {
    // Set pixels (0..1, 0..1) come from a's (3..4, 2..3); b reaches only columns 14 and 15 of row
    // 7; "outside" starts at column 16 and touches nothing.
    ObjectNode* left_top = leaf("a", -3, -2, 5, 4);
    ObjectNode* right_bottom = leaf("b", 14, 7, 4, 3);
    leaf("outside", 16, 0, 2, 2);
    ASSERT_EQ(compose(), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            std::vector<uint8_t> want(4, 0);
            if (x <= 1 && y <= 1) want = pixel_of(left_top, x + 3, y + 2);
            if (x >= 14 && y == 7) want = pixel_of(right_bottom, x - 14, 0);
            ASSERT_EQ(pixel(x, y), want) << x << ", " << y;
        }
}

TEST_F(Composition, NestedGroupsAreComposedFirstAndDrawnOpaque) {
    std::string missing;
    BufferError e;
    ObjectNode* group = layers.create_blank_group("W0/g", 4, 2, 1, missing, e);
    // The group sits at x 5 and its child at x 1 inside it, so the child's first column lands at
    // set column 6.
    record(group).x = 5;
    record(group).opacity = 128;
    ObjectNode* inner = layers.tree.create("W0/g/c", false, 1, nullptr);
    LayerRecord& c = layers.attach_new_record(*inner);
    ASSERT_EQ(make_empty_picture(c), BufferError::None);
    c.x = 1;
    fill_target(0x11);
    ASSERT_EQ(compose(), 0);
    EXPECT_FALSE(record(group).alpha);
    EXPECT_EQ(pixel_of(group, 1, 0), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x00}));
    // Column 0 of the group lies left of its child, so it keeps the group's cleared bytes.
    EXPECT_EQ(pixel_of(group, 0, 0), std::vector<uint8_t>(4, 0));
    // Into the cleared set at opacity 128, every byte: 0 + 128 × 128 / 256, and 0.
    EXPECT_EQ(pixel(6, 0), (std::vector<uint8_t>{0x40, 0x40, 0x40, 0x00}));
    // Group column 0 is all zero, and 0 × 128 / 256 stays 0.
    EXPECT_EQ(pixel(5, 0), std::vector<uint8_t>(4, 0));
}

TEST_F(Composition, EachJobFollowsItsTemplateOnEveryRowAndSliceAlike) {
    struct Case {
        bool alpha, masked;
        int mode, opacity;
        Template t;
    };
    // The template follows alpha, mask and opacity: without a mask, opacity below 256 moves T1 to
    // T2 and T3 to T4, while a mask gives T5 or T6 at any opacity.
    const Case cases[] = {
        {false, false, 0, 256, Template::T1}, {false, false, 7, 256, Template::T1},
        {false, false, 5, 77, Template::T2},  {true, false, 0, 256, Template::T3},
        {true, false, 12, 256, Template::T3}, {true, false, 0, 200, Template::T4},
        {false, true, 0, 256, Template::T5},  {false, true, 9, 100, Template::T5},
        {true, true, 0, 256, Template::T6},   {true, true, 16, 30, Template::T6},
    };
    // Hidden, so it is never drawn, yet still found by name; its size matches the child's, and
    // byte 0 of each pixel is the mask value m.
    ObjectNode* mask = leaf("mask", 0, 0, 13, 7);
    record(mask).visible = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " T" << int(c.t) + 1);
        // Covers the whole set opaque, so each expected pixel starts from under's bytes.
        ObjectNode* under = leaf("under", 0, 0, 16, 8);
        ObjectNode* child = leaf("child", 2, 1, 13, 7);
        LayerRecord& layer = record(child);
        layer.alpha = c.alpha;
        layer.blend_mode = uint8_t(c.mode);
        layer.opacity = int16_t(c.opacity);
        if (c.masked) {
            layer.mask_name = "mask";
            layer.mask_threshold = 150;
            layer.mask_softness = 40;
        }
        MaskWeights weights;
        // The same threshold, softness and opacity as the child, so weights[m] is the weight the
        // composer should apply.
        build_mask_weights(150, 40, c.opacity, weights);

        // The same bytes from one thread and from slices.
        SlicedJobs sliced;
        std::vector<std::vector<uint8_t>> results;
        // First on the calling thread, then in slices; both results must match byte for byte.
        for (RowJobs* jobs : {static_cast<RowJobs*>(nullptr), static_cast<RowJobs*>(&sliced)}) {
            ASSERT_EQ(compose(jobs, true), 0);
            std::vector<uint8_t> bytes;
            for (int y = 0; y < 8; ++y)
                bytes.insert(bytes.end(), target().row(y), target().row(y) + 64);
            results.push_back(bytes);
        }
        EXPECT_GT(sliced.runs, 0);
        EXPECT_EQ(results[0], results[1]);
        // The child at (2, 1) is 13 x 7, covering columns 2..14 and rows 1..7; its odd width
        // leaves column 14 unpaired.
        for (int y = 1; y < 8; ++y)
            for (int x = 2; x < 15; ++x) {
                std::vector<uint8_t> want = pixel_of(under, x, y);
                int m = pixel_of(mask, x - 2, y - 1)[0];
                reference::blend_pixel(c.t, c.mode, want.data(),
                                       pixel_of(child, x - 2, y - 1).data(), c.opacity, weights[m],
                                       x == 14);
                ASSERT_EQ(pixel(x, y), want) << x << ", " << y;
            }
        // Both are removed so each case builds fresh pictures; the mask stays for every case.
        layers.remove(*child, [](ObjectNode&) {});
        layers.remove(*under, [](ObjectNode&) {});
    }
}

TEST_F(Composition, AMaskOfAnotherSizeOrANameWithASpaceStopsIt) {
    leaf("mask", 0, 0, 2, 2);
    ObjectNode* child = leaf("child", 0, 0, 3, 2);
    record(child).mask_name = "mask";
    record(child).mask_threshold = 10;
    // The 2 x 2 mask against the 3 x 2 child fails with -1 and error 100310, which names the child
    // and the mask.
    EXPECT_EQ(compose(), -1);
    EXPECT_EQ(error.code, 100310);
    ASSERT_EQ(error.args.size(), 6u);
    EXPECT_EQ(error.args[0].text, "child");
    EXPECT_EQ(error.args[3].text, "mask");
    EXPECT_EQ(error.args[4].integer, 2);

    // A name with a space fails with 100242, and the reported name gets the set's "W0/" prefix.
    record(child).mask_name = "masks/a mask";
    EXPECT_EQ(compose(), -1);
    EXPECT_EQ(error.code, 100242);
    EXPECT_EQ(error.args[0].text, "W0/masks/a mask");

    // A name that finds nothing draws the child without a mask.
    record(child).mask_name = "none";
    EXPECT_EQ(compose(), 0);
    // The child at (0, 0) without a mask is copied, so the set shows its own pixel.
    EXPECT_EQ(pixel(1, 1), pixel_of(child, 1, 1));
}

TEST(MaskWeights, HardAndSoftEdgesAndOpacity) {
    struct Case {
        int threshold, softness, opacity;
        std::vector<std::pair<int, int>> weights; // mask byte, weight
    };
    // With A 128 and S 64, f = 4096 + 128 + 32m − 8192 = 32m − 3968: m 0 gives −3967, m 128 gives
    // 129, and m 136 gives 384, so 256. Opacity 128 halves −3967 and 129 to −1984 and 64, rounding
    // down. Hard with A 127 makes 128 the last zero byte, and A 0 makes all 256 bytes weigh 0.
    const Case cases[] = {
        // Hard: 0 up to 255 - A, then 256; scaled by the opacity.
        {128, 256, 256, {{0, 0}, {127, 0}, {128, 256}, {255, 256}}},
        {127, 256, 256, {{128, 0}, {129, 256}}},
        {0, 256, 256, {{255, 0}}},
        {128, 256, 100, {{128, 100}}},
        // Soft: f = A × (S >> 1) + A + (m × S >> 1) − 128 × S; f + 1 below 256, else 256.
        {100, 0, 256, {{0, 101}, {255, 101}}},
        {128, 64, 256, {{0, -3967}, {128, 129}, {136, 256}}},
        {128, 64, 128, {{0, -1984}, {128, 64}}},
        // A negative softness: f = 200 × −5 + 200 + (m × −10 >> 1) + 1280 = 480 − 5m.
        {200, -10, 256, {{0, 256}, {100, -19}, {255, -794}}},
    };
    for (const Case& c : cases) {
        MaskWeights w;
        build_mask_weights(c.threshold, c.softness, c.opacity, w);
        for (auto [m, weight] : c.weights)
            EXPECT_EQ(w[m], weight)
                << "A " << c.threshold << " S " << c.softness << " O " << c.opacity << " m " << m;
    }
}

} // namespace
} // namespace qelmar::graphics
