// Trimming, the canvas, and swapping two layers in the tree.
#include <gtest/gtest.h>

#include "graphics/operations/canvas.h"
#include "picture.h"

namespace qelmar::graphics {
namespace {

using test::argb;
using test::Picture;

// Any alpha above 0 counts as opaque, so the pixel with alpha 1 widens the bounds just as the one
// with 255 does. The bounds are inclusive: columns 1 to 3 and rows 1 to 2.
TEST(Trim, TheChosenSidesMoveInToTheOpaqueArea) {
    Picture p(5, 4);
    EXPECT_TRUE(opaque_bounds(p.view()).empty());
    p.set(1, 2, argb(1, 0, 0, 0));
    p.set(3, 1, argb(255, 0, 0, 0));
    const PixelRect bounds = opaque_bounds(p.view());
    EXPECT_EQ(bounds, (PixelRect{1, 1, 3, 2}));
    // With no side chosen, the result is the whole picture, ending at the last column 4 and row 3.
    // The value 15 moves in every side and gives the bounds themselves.
    EXPECT_EQ(trim_rect(bounds, 0, 5, 4), (PixelRect{0, 0, 4, 3}));
    EXPECT_EQ(trim_rect(bounds, 15, 5, 4), bounds);
    // Each chosen side takes its edge from the bounds, and each other side stays at the picture's
    // edge.
    EXPECT_EQ(trim_rect(bounds, kTrimTop | kTrimRight, 5, 4), (PixelRect{0, 1, 3, 3}));
    EXPECT_EQ(trim_rect(bounds, kTrimBottom | kTrimLeft, 5, 4), (PixelRect{1, 0, 4, 2}));
}

TEST(Canvas, GreyTransparentAroundThePicture) {
    const Picture p(2, 2, {1, 2, 3, 4});
    Picture out(3, 3);
    // Offsets −1 and 1 put source pixel (1, 0) at (0, 1). Pixels the picture doesn't cover, such
    // as (0, 0) above it and (1, 1) right of it, become grey with alpha 0.
    extend_canvas(p.view(), out.view(), -1, 1);
    EXPECT_EQ(out.at(0, 0), 0x00808080u);
    EXPECT_EQ(out.at(0, 1), 2u);
    EXPECT_EQ(out.at(0, 2), 4u);
    EXPECT_EQ(out.at(1, 1), 0x00808080u);
}

TEST(Swap, OrderNamesAndPositionsChangeHands) {
    Layers layers;
    layers.create_root(16, 16);
    std::string missing;
    BufferError error;
    ObjectNode* set = layers.create_blank_group("W0", 16, 16, 1, missing, error);
    ObjectNode* a = layers.tree.create("W0/a", false, 1, nullptr);
    ObjectNode* middle = layers.tree.create("W0/m", false, 3, nullptr);
    ObjectNode* b = layers.tree.create("W0/b", false, 5, nullptr);
    LayerRecord& ra = layers.attach_new_record(*a);
    LayerRecord& rb = layers.attach_new_record(*b);
    layers.attach_new_record(*middle);
    ra.x = 1, ra.fine_x = 100, ra.visible = 0;
    rb.x = 7, rb.fine_x = 700, rb.y = 2, rb.fine_y = 200, rb.opacity = 20;

    // Without display attributes, only names, drawing order, place among the children and the four
    // position fields change hands.
    swap_layers(layers.tree, *a, *b, false);
    // The name "a" now finds the node that showed b, at a's old place and drawing order.
    EXPECT_EQ(layers.find("W0/a", NodeKind::Leaf), b);
    EXPECT_EQ(layers.find("W0/b", NodeKind::Leaf), a);
    EXPECT_EQ(b->order, 1);
    EXPECT_EQ(set->children.front().get(), b);
    EXPECT_EQ(set->children.back().get(), a);
    // The position fields move with the place, so rb now holds a's old ones, while its opacity 20
    // stays.
    EXPECT_EQ(std::tie(rb.x, rb.fine_x, rb.y, rb.fine_y), std::tuple(1, 100, 0, 0));
    EXPECT_EQ(std::tie(ra.x, ra.fine_x, ra.y, ra.fine_y), std::tuple(7, 700, 2, 200));
    EXPECT_EQ(rb.opacity, 20);

    // A second swap with true restores the names and positions and also trades the display
    // attributes: ra gets opacity 20 and rb gets visible 0.
    swap_layers(layers.tree, *a, *b, true);
    EXPECT_EQ(layers.find("W0/a", NodeKind::Leaf), a);
    EXPECT_EQ(ra.x, 1);
    EXPECT_EQ(ra.opacity, 20); // the display attributes changed hands too
    EXPECT_EQ(rb.visible, 0);
}

} // namespace
} // namespace qelmar::graphics
