// The scalar row functions against the formulas: every blend mode in every template, the
// exceptions, and the other primitives.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/pixel_ops.h"
#include "reference.h"

namespace qelmar::graphics {
namespace {

using Bytes = std::vector<uint8_t>;
using reference::Template;

// One PixelOps built with PixelForm::Scalar on the first call and shared by every test below, so
// all of them check the scalar row functions.
const PixelOps& scalar_ops() {
    static const PixelOps ops(PixelForm::Scalar);
    return ops;
}

// One blend table entry: the reference template, whether the source alpha is read, whether a mask
// row weighs each pixel, and whether the entry serves full opacity (tried only at 256) or the
// opacities below it.
struct TableEntry {
    Template t;
    bool source_alpha, masked, full;
};

// T1 to T4 each cover only full opacity or only partial opacity, while T5 and T6 appear twice,
// once for each.
const TableEntry kEntries[] = {
    {Template::T1, false, false, true}, {Template::T2, false, false, false},
    {Template::T3, true, false, true},  {Template::T4, true, false, false},
    {Template::T5, false, true, true},  {Template::T5, false, true, false},
    {Template::T6, true, true, true},   {Template::T6, true, true, false},
};

// Every mode in every entry of the four blend tables, on a row of random pixels with an odd count
// (so the formulas on pixel pairs meet a last unpaired pixel) and weights from −3 to 256.
TEST(BlendTables, EveryModeAndTemplateFollowsTheFormulas) {
    // A fixed seed gives the same random rows on every run, so a failing case can be repeated
    // exactly.
    std::mt19937 rng(42);
    constexpr size_t kPixels = 33;
    MaskWeights weights;
    // rng() % 260 spans 0 to 259, and subtracting 3 brings in the negative weights as well as 0, 1
    // and the full 256.
    for (auto& w : weights) w = int32_t(rng() % 260) - 3;
    // Full entries are tried only at 256; the others at 0, 1, 128 and 255, which are the ends and
    // the middle of the partial range.
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (const auto& e : kEntries)
            for (int opacity : e.full ? std::vector<int>{256} : std::vector<int>{0, 1, 128, 255}) {
                // The trace names the template as its value plus 1, beside the mode and opacity,
                // so a failed assertion shows which combination broke.
                SCOPED_TRACE(testing::Message() << "mode " << mode << " template T" << int(e.t) + 1
                                                << " opacity " << opacity);
                // The mask has four bytes per pixel, but only the first byte of each pixel, mask[4
                // * i], selects that pixel's weight.
                Bytes src(kPixels * 4), dst(kPixels * 4), mask(kPixels * 4);
                for (auto* row : {&src, &dst, &mask})
                    for (auto& b : *row) b = uint8_t(rng());
                // The expected row starts as the untouched destination, and the reference blends
                // it one pixel at a time, with the last pixel flagged.
                Bytes expected = dst;
                for (size_t i = 0; i < kPixels; ++i)
                    reference::blend_pixel(e.t, mode, &expected[4 * i], &src[4 * i], opacity,
                                           weights[mask[4 * i]], i == kPixels - 1);
                // Both row functions are chosen by source alpha, mode and opacity, and they take a
                // length in bytes; the unmasked one also receives the opacity again as an
                // argument.
                if (e.masked)
                    scalar_ops().masked_row(e.source_alpha, mode, opacity)(
                        dst.data(), src.data(), mask.data(), weights, dst.size());
                else
                    scalar_ops().blend_row(e.source_alpha, mode, opacity)(dst.data(), src.data(),
                                                                          opacity, dst.size());
                // ASSERT stops the test at the first mismatch, so a broken mode reports one
                // combination rather than every later one.
                ASSERT_EQ(dst, expected);
            }
}

// A hand-worked row. The test fills the mask with zeros, so every pixel looks up weights[0], which
// holds `weight`.
struct RowCase {
    const char* what;
    bool source_alpha, masked;
    int mode, opacity, weight; // weight: W of every mask byte
    Bytes src, dst, expected;
};

// Worked out by hand from the formulas.
// clang-format off
const RowCase kRowCases[] = {
    {"mode 0 at full opacity copies every byte", false, false, 0, 256, 0,
     {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 4}},
    {"T2 blends every byte, alpha too", false, false, 1, 128, 0,
     {100, 200, 0, 50}, {100, 100, 100, 100}, {150, 177, 100, 125}},
    {"mode 0 below full opacity rounds down", false, false, 0, 128, 0,
     {255, 0, 0, 0}, {0, 255, 0, 0}, {127, 127, 0, 0}},
    {"difference below full opacity rounds towards zero", false, false, 8, 128, 0,
     {21, 0, 0, 0}, {15, 0, 0, 0}, {11, 0, 0, 0}},
    {"multiply at full opacity: pairs take (s + 1) × d / 256, the last pixel the table",
     false, false, 3, 256, 0,
     {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
     {250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250},
     {63, 63, 63, 63, 63, 63, 63, 63, 62, 62, 62, 62}},
    {"a table mode with source alpha 0 lowers a byte by 1 where X < d", true, false, 3, 256, 0,
     {0, 0, 0, 0}, {100, 0, 200, 77}, {99, 0, 199, 77}},
    {"mode 0 with source alpha 0 keeps pixel pairs, alpha included; the last pixel's colour "
     "moves by the remainder formula", true, false, 0, 256, 0,
     {50, 50, 50, 0, 50, 50, 50, 0, 50, 50, 50, 0},
     {100, 10, 50, 77, 100, 10, 50, 77, 100, 10, 50, 77},
     {100, 10, 50, 77, 100, 10, 50, 77, 99, 10, 50, 77}},
    {"mode 0 with source alpha blends all four bytes of a pair", true, false, 0, 256, 0,
     {200, 100, 0, 128, 200, 100, 0, 128}, {0, 100, 255, 255, 0, 100, 255, 255},
     {100, 100, 127, 192, 100, 100, 127, 192}},
    {"mode 0 with source alpha below full opacity: pairs and the last pixel", true, false, 0,
     128, 0,
     {255, 0, 100, 255, 255, 0, 100, 255, 255, 0, 100, 255},
     {0, 255, 100, 0, 0, 255, 100, 0, 0, 255, 100, 0},
     {127, 128, 100, 127, 127, 128, 100, 127, 127, 128, 100, 0}},
    {"T4 weighs by (a × sA + a) / 256", true, false, 1, 100, 0,
     {100, 100, 100, 127}, {100, 100, 100, 9}, {119, 119, 119, 9}},
    {"mask weight 0 leaves the pixel", false, true, 0, 256, 0,
     {1, 2, 3, 4}, {9, 9, 9, 9}, {9, 9, 9, 9}},
    {"mask weight 1 leaves the pixel", false, true, 5, 200, 1,
     {1, 2, 3, 4}, {9, 9, 9, 9}, {9, 9, 9, 9}},
    {"a negative mask weight leaves the pixel", true, true, 0, 256, -5,
     {1, 2, 3, 4}, {9, 9, 9, 9}, {9, 9, 9, 9}},
    {"mask weight 1 leaves the pixel with source alpha", true, true, 5, 256, 1,
     {1, 2, 3, 255}, {9, 9, 9, 9}, {9, 9, 9, 9}},
    {"mode 0 masked at full opacity rounds up", false, true, 0, 256, 100,
     {0, 0, 0, 0}, {101, 0, 0, 5}, {62, 0, 0, 5}},
    {"mode 0 masked below full opacity rounds down", false, true, 0, 200, 100,
     {0, 0, 0, 0}, {101, 0, 0, 5}, {61, 0, 0, 5}},
    {"mode 0 masked with weight 256 gives the source colour", false, true, 0, 256, 256,
     {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 9}},
    {"T5 of a table mode", false, true, 3, 256, 128,
     {255, 0, 0, 0}, {100, 100, 0, 0}, {100, 50, 0, 0}},
    {"mode 0 masked with source alpha weighs by b × sA", true, true, 0, 256, 256,
     {255, 0, 0, 255}, {0, 0, 0, 0}, {254, 0, 0, 0}},
    {"T6 weighs by b × (sA + 1)", true, true, 1, 256, 256,
     {100, 0, 0, 255}, {100, 0, 0, 7}, {200, 0, 0, 7}},
};
// clang-format on

TEST(BlendTables, HandWorkedRows) {
    for (const auto& c : kRowCases) {
        SCOPED_TRACE(c.what);
        // The mask is as long as the source row and all zero, so only weights[0] matters;
        // weights{} zeroes the other entries.
        Bytes dst = c.dst, mask(c.src.size(), 0);
        MaskWeights weights{};
        weights[0] = c.weight;
        if (c.masked)
            scalar_ops().masked_row(c.source_alpha, c.mode, c.opacity)(
                dst.data(), c.src.data(), mask.data(), weights, dst.size());
        else
            scalar_ops().blend_row(c.source_alpha, c.mode, c.opacity)(dst.data(), c.src.data(),
                                                                      c.opacity, dst.size());
        // EXPECT rather than ASSERT, so every case runs and each failing description is reported.
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(BlendTables, BytesOfAPartialPixelAreLeftAlone) {
    // Six bytes are one whole pixel plus two bytes of a partial pixel.
    Bytes src = {1, 2, 3, 4, 5, 6}, dst = {9, 9, 9, 9, 9, 9};
    scalar_ops().blend_row(false, 1, 256)(dst.data(), src.data(), 256, dst.size());
    // Only the whole pixel changes, to the sums 9 + 1 to 9 + 4; the two trailing bytes keep 9.
    EXPECT_EQ(dst, (Bytes{10, 11, 12, 13, 9, 9}));
}

struct OverCase {
    const char* what;
    // form chooses which overload the switch in HandWorkedPixels calls; opacity and weight are
    // passed only to the overloads that take them.
    int form; // 22 full opacity, 23 opacity, 24 faded destination, 25 faded and weighted
    int opacity, weight;
    Bytes src, dst, expected;
};

// clang-format off
const OverCase kOverCases[] = {
    {"over: the union of both alphas", 22, 256, 0,
     {255, 0, 0, 128}, {0, 0, 0, 128}, {169, 0, 0, 192}},
    {"over: a new alpha of 0 keeps the colour", 22, 256, 0,
     {50, 60, 70, 0}, {5, 6, 7, 0}, {5, 6, 7, 0}},
    {"over at an opacity", 23, 128, 0,
     {255, 0, 0, 128}, {0, 0, 0, 128}, {101, 0, 0, 160}},
    // The weight 256 × 3 / 2 = 384 would take the colour to 381, stored as 125.
    {"over at an opacity keeps the colour within a byte", 23, 255, 0,
     {255, 0, 0, 3}, {0, 0, 0, 0}, {255, 0, 0, 2}},
    {"over a faded destination", 24, 128, 0,
     {255, 0, 0, 128}, {0, 0, 0, 255}, {169, 0, 0, 192}},
    {"over a faded destination, source alpha 0", 24, 128, 0,
     {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 127}},
    {"over a faded destination with a weight", 25, 256, 256,
     {255, 0, 0, 255}, {0, 0, 0, 0}, {254, 0, 0, 255}},
    // The step ⌊−100 × 80 / 256⌋ × 255 / 80 is −102, which would take 100 to −2 (stored as 254).
    {"over a faded destination with a weight keeps the colour within a byte", 25, 256, 80,
     {0, 0, 0, 255}, {100, 0, 0, 0}, {0, 0, 0, 79}},
};
// clang-format on

TEST(OverPrimitives, HandWorkedPixels) {
    for (const auto& c : kOverCases) {
        SCOPED_TRACE(c.what);
        const PixelOps& ops = scalar_ops();
        Bytes dst = c.dst;
        // 22 and 23 are over without and with opacity; 24 and 25 are over_faded without and with a
        // weight. Any other value calls nothing, and the case then expects dst unchanged.
        switch (c.form) {
        case 22:
            ops.over(dst.data(), c.src.data(), dst.size());
            break;
        case 23:
            ops.over(dst.data(), c.src.data(), c.opacity, dst.size());
            break;
        case 24:
            ops.over_faded(dst.data(), c.src.data(), c.opacity, dst.size());
            break;
        case 25:
            ops.over_faded(dst.data(), c.src.data(), c.opacity, c.weight, dst.size());
            break;
        }
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(Primitives, FillsAndCopies) {
    const PixelOps& ops = scalar_ops();
    Bytes row(10, 7);
    // The ten-byte row holds two whole 32-bit values and a partial one. The value is written low
    // byte first, and the partial pixel gets its first two bytes, 0x44 and 0x33.
    ops.fill32(row.data(), 0x11223344, row.size());
    EXPECT_EQ(row, (Bytes{0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33}));
    // The count is in bytes: filling 9 leaves the tenth byte at 0x33.
    ops.fill(row.data(), 0xAB, 9);
    EXPECT_EQ(row, (Bytes{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0x33}));
    // Zeroing starts one byte in, at an address that is not on a pixel boundary, and covers
    // exactly three bytes.
    ops.zero(row.data() + 1, 3);
    EXPECT_EQ(row, (Bytes{0xAB, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0x33}));
    Bytes copy(10, 0);
    // The copy is compared with the whole row, so every byte, including the mixed ones, must carry
    // over.
    ops.copy(copy.data(), row.data(), 10);
    EXPECT_EQ(copy, row);
}

TEST(Primitives, CrossFadeFloorsEveryByte) {
    Bytes first = {0, 255, 100, 7}, second = {255, 0, 100, 9}, out(4);
    // At weight 128 each byte is floored. 0 and 255 give 127, and so do 255 and 0; 100 and 100
    // stay 100; 7 and 9 give 8.
    scalar_ops().cross_fade(out.data(), first.data(), second.data(), 128, 4);
    EXPECT_EQ(out, (Bytes{127, 127, 100, 8}));
    // The end weights 0 and 256 must return the first and the second row exactly, with no rounding
    // loss.
    scalar_ops().cross_fade(out.data(), first.data(), second.data(), 0, 4);
    EXPECT_EQ(out, first);
    scalar_ops().cross_fade(out.data(), first.data(), second.data(), 256, 4);
    EXPECT_EQ(out, second);
}

// Each output pixel averages, byte by byte, a 2 × 2 block: two adjacent top pixels and the two
// bottom pixels under them.
TEST(Primitives, HalfSizeAveragesEachBlockRoundingDown) {
    Bytes top = {10, 20, 30, 40, 11, 21, 31, 41, 255, 255, 255, 255, 255, 255, 255, 255};
    Bytes bottom = {12, 22, 32, 42, 13, 23, 33, 43, 255, 255, 255, 255, 255, 255, 255, 254};
    Bytes out(8);
    scalar_ops().half_size(out.data(), top.data(), bottom.data(), out.size());
    // First byte: (10 + 11 + 12 + 13) / 4 = 11.5, floored to 11. Last byte: (255 + 255 + 255 +
    // 254) / 4 = 254.75, floored to 254. Sixteen-byte input rows give eight output bytes.
    EXPECT_EQ(out, (Bytes{11, 21, 31, 41, 255, 255, 255, 254}));
}

} // namespace
} // namespace qelmar::graphics
