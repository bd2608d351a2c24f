// Layer buffers, the layer tree's records and its change tracking: which areas each change marks,
// how shared records and deletions behave, and the pending attributes.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/layers.h"

namespace qelmar::graphics {
namespace {

// Each expected size is width × 4 × (height + 1) + 4, one spare row of 4-byte pixels plus 4 bytes,
// so 1 × 1 gives 12. A width over 8192, a negative side or a total over 2^31 − 1 gives 0: 8192 × 4
// × 65536 + 4 = 2147483652.
TEST(LayerBuffer, SizesFollowTheRuleAndTheLimits) {
    struct Case {
        int64_t width, height;
        uint64_t bytes; // 0: refused
    };
    const Case cases[] = {
        {1, 1, 1 * 4 * 2 + 4},
        {0, 0, 4},
        {8192, 1, 8192 * 4 * 2 + 4},
        {8193, 1, 0},
        {-1, 5, 0},
        {5, -1, 0},
        // The largest buffer is 2^31 - 1 bytes: 8192 x 65534 fits, one more row does not.
        {8192, 65534, uint64_t(8192) * 4 * 65535 + 4},
        {8192, 65535, 0},
        {1, INT64_MAX, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer_buffer_bytes(c.width, c.height), c.bytes) << c.width << " x " << c.height;
}

// Besides the zeroed bytes, each refusal below also leaves the buffer empty, dropping the picture
// it held before.
TEST(LayerBuffer, AllocationsAreZeroAndErrorsLeaveNoBuffer) {
    LayerBuffer buffer;
    ASSERT_EQ(allocate_layer_buffer(buffer, 3, 2), BufferError::None);
    EXPECT_EQ(buffer.width(), 3);
    EXPECT_EQ(buffer.height(), 2);
    // The picture, its spare row and its 4 spare bytes are all zero.
    for (size_t i = 0; i < 3 * 4 * 3 + 4; ++i) EXPECT_EQ(buffer.data()[i], 0) << i;
    // A width that is too large has its own error, while the negative height below gets the
    // general Failed.
    EXPECT_EQ(allocate_layer_buffer(buffer, 8193, 1), BufferError::TooWide);
    EXPECT_FALSE(buffer);
    ASSERT_EQ(allocate_layer_buffer(buffer, 1, 1), BufferError::None);
    EXPECT_EQ(allocate_layer_buffer(buffer, 4, -2), BufferError::Failed);
    EXPECT_FALSE(buffer);
    EXPECT_TRUE(buffer.picture().empty());
}

TEST(LayerRecord, TheEmptyPictureIsOneGreyTransparentPixel) {
    LayerRecord layer;
    layer.alpha = true;
    ASSERT_EQ(make_empty_picture(layer), BufferError::None);
    EXPECT_FALSE(layer.alpha);
    ASSERT_FALSE(layer.picture().empty());
    const uint8_t* p = layer.picture().at(0, 0);
    EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}),
              (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x00}));
}

// A root of 100 x 100, the group "W0" of 50 x 40 at (0, 0), and in it the group "g" of 20 x 10 at
// (10, 5).
class LayerTree : public testing::Test {
  protected:
    LayerTree() {
        layers.create_root(100, 100);
        w0 = blank_group("W0", 50, 40);
        g = blank_group("W0/g", 20, 10);
        record(g).x = 10;
        record(g).y = 5;
        // The change state is cleared after setup, so each test starts with no pending region,
        // redraw flag or count.
        layers.reset_change_state();
    }
    ObjectNode* blank_group(const char* path, int w, int h) {
        std::string missing;
        BufferError error = BufferError::None;
        ObjectNode* node = layers.create_blank_group(path, w, h, 1, missing, error);
        EXPECT_TRUE(node && error == BufferError::None) << path;
        return node;
    }
    // Position and size are written straight into the record, and nothing in this helper marks a
    // change.
    ObjectNode* leaf(const char* path, int64_t x, int64_t y, int w, int h) {
        ObjectNode* node = layers.tree.create(path, false, 1, nullptr);
        LayerRecord& layer = layers.attach_new_record(*node);
        layer.x = x, layer.y = y, layer.width = w, layer.height = h;
        return node;
    }
    static LayerRecord& record(ObjectNode* node) { return *layer_of(*node); }
    // An invalid region reads as the empty PixelRect, so stale pending coordinates never match.
    static PixelRect pending(ObjectNode* node) {
        return record(node).region_valid ? record(node).pending : PixelRect{};
    }

    Layers layers;
    ObjectNode* w0 = nullptr;
    ObjectNode* g = nullptr;
};

TEST_F(LayerTree, AnAreaIsMarkedInEveryAncestorAsFarAsItShows) {
    // 4 x 4 at (18, 8) in g: two columns and two rows of it lie outside g.
    ObjectNode* c = leaf("W0/g/c", 18, 8, 4, 4);
    // Rectangles hold inclusive corners, so x runs from 18 to 18 + 4 − 1 = 21. g keeps the whole
    // area. W0 gets it moved by g's (10, 5) to (28, 13)–(31, 16), then cut to where g shows,
    // columns 10–29 and rows 5–14.
    Layers::mark_area_changed(*c);
    EXPECT_EQ(pending(g), (PixelRect{18, 8, 21, 11}));
    EXPECT_EQ(pending(w0), (PixelRect{28, 13, 29, 14}));
    EXPECT_EQ(pending(&layers.tree.root()), (PixelRect{28, 13, 29, 14}));
    EXPECT_TRUE(record(g).redraw && record(w0).redraw);
    EXPECT_FALSE(record(c).redraw);

    // A second area widens the region.
    record(c).x = 0;
    record(c).y = 0;
    // In W0 the new (10, 5)–(13, 8) joins (28, 13)–(29, 14), giving (10, 5)–(29, 14).
    Layers::mark_area_changed(*c);
    EXPECT_EQ(pending(g), (PixelRect{0, 0, 21, 11}));
    EXPECT_EQ(pending(w0), (PixelRect{10, 5, 29, 14}));
}

TEST_F(LayerTree, AnAreaOutsideItsParentMarksNothing) {
    // Each 4 × 4 area lies wholly past one edge of g's 20 × 10: x 20 is past column 19, y 10 is
    // past row 9, and −4 ends at −1.
    for (auto [x, y] : {std::pair<int64_t, int64_t>{20, 0}, {0, 10}, {-4, 0}, {0, -4}}) {
        ObjectNode* c = leaf("W0/g/c", x, y, 4, 4);
        Layers::mark_area_changed(*c);
        EXPECT_FALSE(record(g).region_valid) << x << ", " << y;
        EXPECT_FALSE(record(w0).redraw);
        layers.remove(*c, [](ObjectNode&) {});
    }
}

TEST_F(LayerTree, AChangedGroupIsRecomposedAsAWhole) {
    // Marking the group itself takes its whole 20 × 10 extent, not the area of one child.
    Layers::mark_layer_changed(*g);
    EXPECT_EQ(pending(g), (PixelRect{0, 0, 19, 9}));
    EXPECT_TRUE(record(g).redraw);
    EXPECT_EQ(pending(w0), (PixelRect{10, 5, 29, 14}));
    layers.reset_change_state();
    for (ObjectNode* node : {g, w0, &layers.tree.root()}) {
        EXPECT_FALSE(record(node).redraw || record(node).region_valid);
        EXPECT_EQ(record(node).merge_count, 0);
        EXPECT_EQ(record(node).display, kNothingToDisplay);
    }
}

TEST_F(LayerTree, ASharedRecordIsMarkedWhereverItShowsAndGoesWithItsLastNode) {
    ObjectNode* first = leaf("W0/first", 1, 2, 3, 3);
    ObjectNode* second = layers.tree.create("W0/g/second", false, 1, nullptr);
    layers.share_record(*second, first->payload_as<LayerPayload>()->record);
    EXPECT_EQ(&record(first), &record(second));
    EXPECT_EQ(record(first).nodes.size(), 2u);

    // The area is marked where each node sits. In g it is (1, 2)–(3, 4). In W0 it is marked both
    // directly and through g at (11, 7)–(13, 9).
    Layers::mark_area_changed(*first);
    EXPECT_EQ(pending(g), (PixelRect{1, 2, 3, 4}));
    EXPECT_EQ(pending(w0), (PixelRect{1, 2, 13, 9})); // both places

    std::weak_ptr<LayerRecord> watch = first->payload_as<LayerPayload>()->record;
    // Removing one node drops it from the record's node list, and the record lives on while second
    // holds it.
    layers.remove(*first, [](ObjectNode&) {});
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->nodes, std::vector<ObjectNode*>{second});
    layers.remove(*g, [](ObjectNode&) {});
    EXPECT_TRUE(watch.expired());
}

TEST_F(LayerTree, DeletingAGroupDeletesItsDescendantsDeepestFirst) {
    blank_group("W0/g/inner", 4, 4);
    leaf("W0/g/inner/c", 0, 0, 1, 1);
    leaf("W0/g/d", 0, 0, 1, 1);
    std::weak_ptr<LayerRecord> watch =
        layers.find("W0/g/inner/c", NodeKind::Leaf)->payload_as<LayerPayload>()->record;
    std::vector<std::string> gone;
    // The callback gets each node by its last path part, children before their parent, and inner's
    // subtree before d, which was created later.
    layers.remove(*g, [&](ObjectNode& node) { gone.push_back(node.name); });
    EXPECT_EQ(gone, (std::vector<std::string>{"c", "inner", "d", "g"}));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(layers.find("W0/g", NodeKind::Group), nullptr);
    EXPECT_EQ(w0->child_count(), 0);
}

TEST_F(LayerTree, PendingVisibilityAndOpacityApplyTogetherAndMarkTheArea) {
    ObjectNode* c = leaf("W0/g/c", 2, 3, 1, 1);
    LayerRecord& layer = record(c);
    // Pending values take effect only in apply_pending_attributes, as the check on visible below
    // shows.
    layer.pending_visible = 0;
    layer.pending_visible_set = true;
    layer.pending_opacity = 100;
    layer.pending_opacity_set = true;
    EXPECT_EQ(layer.visible, 1);
    layers.apply_pending_attributes();
    EXPECT_EQ(layer.visible, 0);
    EXPECT_EQ(layer.opacity, 100);
    EXPECT_FALSE(layer.pending_visible_set || layer.pending_opacity_set);
    EXPECT_TRUE(layers.attributes_changed);
    EXPECT_EQ(pending(g), (PixelRect{2, 3, 2, 3}));

    // The same values again change nothing.
    layers.reset_change_state();
    layers.attributes_changed = false;
    // The pending opacity equals the applied 100, so applying it again changes nothing and marks
    // nothing.
    layer.pending_opacity_set = true;
    layers.apply_pending_attributes();
    EXPECT_FALSE(layers.attributes_changed);
    EXPECT_FALSE(record(g).region_valid);
}

TEST_F(LayerTree, ABlankGroupNeedsItsFolder) {
    std::string missing;
    BufferError error = BufferError::None;
    // No node is made when a folder on the path is missing, and that folder's name comes back in
    // missing.
    EXPECT_EQ(layers.create_blank_group("W0/none/g", 2, 2, 1, missing, error), nullptr);
    EXPECT_EQ(missing, "none");
    // A group whose picture cannot be allocated exists without one.
    ObjectNode* wide = layers.create_blank_group("W0/wide", 9000, 2, 1, missing, error);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(error, BufferError::TooWide);
    EXPECT_TRUE(record(wide).picture().empty());
}

} // namespace
} // namespace qelmar::graphics
