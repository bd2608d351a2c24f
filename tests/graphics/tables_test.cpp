#include <gtest/gtest.h>

#include "graphics/pixel_tables.h"
#include "reference.h"

namespace qelmar::graphics {
namespace {

const PixelTables& tables() {
    static const PixelTables built;
    return built;
}

struct BlendCase {
    int mode, s, d, expected;
};

// Worked out by hand from the formulas; the edge cases of every mode among them.
// clang-format off
const BlendCase kBlendCases[] = {
    {0, 17, 200, 17},
    {1, 200, 100, 255}, {1, 20, 30, 50},
    {2, 10, 20, 0}, {2, 20, 10, 10}, // the destination is subtracted from the source
    {3, 255, 255, 255}, {3, 128, 128, 64}, {3, 0, 200, 0}, {3, 100, 51, 20},
    // Divide: by a destination of 0 gives 0 for a source of 0 and 255 for any other.
    {4, 0, 0, 0}, {4, 1, 0, 255}, {4, 200, 0, 255}, {4, 100, 200, 127}, {4, 200, 100, 255},
    {4, 50, 255, 50},
    {5, 128, 128, 192}, {5, 255, 0, 255}, {5, 0, 0, 0}, {5, 100, 51, 131},
    {6, 3, 9, 9},
    {7, 3, 9, 3},
    {8, 3, 9, 6}, {8, 200, 50, 150},
    {9, 128, 128, 128}, {9, 255, 255, 0}, {9, 100, 51, 111},
    // Overlay chooses by the destination and gives the source at 128.
    {10, 37, 128, 37}, {10, 200, 128, 200}, {10, 100, 127, 99}, {10, 100, 129, 100},
    {10, 0, 255, 253}, {10, 255, 255, 255},
    {11, 0, 100, 100}, {11, 255, 1, 255}, {11, 128, 64, 128}, {11, 255, 0, 0},
    {12, 255, 255, 255}, {12, 0, 254, 0}, {12, 127, 200, 145}, {12, 255, 0, 0},
    {13, 100, 100, 0}, {13, 200, 100, 45},
    // Hard light chooses by the source and gives the destination at 128.
    {14, 128, 77, 77}, {14, 100, 127, 99}, {14, 129, 100, 100}, {14, 255, 0, 253},
    // Soft light with its own constants; (255, 20) truncates 16384 − √236 × 608 as a whole
    // (7043, where truncating the root first would give 7264 and 48).
    {15, 0, 0, 0}, {15, 0, 255, 191}, {15, 255, 0, 15}, {15, 255, 255, 255}, {15, 128, 77, 77},
    {15, 127, 100, 99}, {15, 200, 100, 117}, {15, 255, 16, 41}, {15, 255, 20, 47},
    // Vivid light: 0 for a source of 0, 255 for a source of 255, whatever the destination.
    {16, 0, 200, 0}, {16, 255, 0, 255}, {16, 255, 37, 255}, {16, 64, 128, 1}, {16, 1, 0, 0},
    {16, 128, 100, 100}, {16, 254, 1, 127},
    {17, 128, 100, 100}, {17, 0, 100, 0}, {17, 255, 255, 255}, {17, 100, 60, 4},
    {18, 50, 200, 100}, {18, 50, 20, 20}, {18, 200, 100, 145}, {18, 128, 0, 1},
};
// clang-format on

TEST(BlendModes, HandWorkedValues) {
    for (const auto& c : kBlendCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " s " << c.s << " d " << c.d);
        EXPECT_EQ(blend_value(c.mode, c.s, c.d), c.expected);
        EXPECT_EQ(reference::blend(c.mode, c.s, c.d), c.expected);
        if (c.mode >= kFirstTabulatedMode) {
            EXPECT_EQ(tables().blend(c.mode)[c.s * 256 + c.d], c.expected);
        }
    }
}

TEST(BlendModes, EveryTableEntryFollowsItsFormula) {
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) {
                int expected = reference::blend(mode, s, d);
                ASSERT_EQ(blend_value(mode, s, d), expected) << mode << " " << s << " " << d;
                if (mode >= kFirstTabulatedMode) {
                    ASSERT_EQ(tables().blend(mode)[s * 256 + d], expected)
                        << mode << " " << s << " " << d;
                }
            }
}

TEST(LookupTables, SignedProductsTruncateTowardsZero) {
    EXPECT_EQ(tables().signed_product_255(256, 0), -256);
    EXPECT_EQ(tables().signed_product_255(256, 510), 256);
    EXPECT_EQ(tables().signed_product_255(100, 254), 0);  // −100 / 255
    EXPECT_EQ(tables().signed_product_256(128, 246), -4); // −1152 / 256 = −4.5
    EXPECT_EQ(tables().signed_product_256(128, 264), 4);
    for (int i = 0; i <= 256; ++i)
        for (int j = 0; j < 511; ++j) {
            ASSERT_EQ(tables().signed_product_255(i, j), i * (j - 255) / 255) << i << " " << j;
            ASSERT_EQ(tables().signed_product_256(i, j), i * (j - 255) / 256) << i << " " << j;
        }
}

TEST(LookupTables, MultiplyReciprocalAndSaturation) {
    EXPECT_EQ(tables().multiply(255, 255), 255);
    EXPECT_EQ(tables().multiply(128, 128), 64);
    EXPECT_EQ(tables().reciprocal(1, 255), 65280);
    EXPECT_EQ(tables().reciprocal(192, 128), 170);
    EXPECT_EQ(tables().reciprocal(0, 200), 0); // a new alpha of 0 gives no colour weight
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(tables().multiply(i, k), i * k / 255);
            ASSERT_EQ(tables().reciprocal(i, k), i == 0 ? 0 : 256 * k / i);
        }
    for (int k = 0; k < 511; ++k) {
        EXPECT_EQ(tables().saturating_add(k), std::min(k, 255));
        EXPECT_EQ(tables().saturating_subtract(k), std::max(0, k - 255));
    }
}

} // namespace
} // namespace qelmar::graphics
