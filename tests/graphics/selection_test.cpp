/*
 * Checks how the pixel-row form is chosen and how row functions are picked from their tables.
 * choose_pixel_form is tried on a grid of processor features and the two settings. make_pixel_ops
 * is then checked for falling back to the scalar functions and for giving this processor its
 * widest form. Last, PixelOps' blend_row and masked_row are checked to index the scalar tables by
 * mode, alpha and opacity.
 */
#include <gtest/gtest.h>

#include "graphics/pixel_ops.h"

namespace qelmar::graphics {
namespace {

TEST(PixelFormChoice, FollowsTheProcessorAndBothSettings) {
    const CpuFeatures none, sse_only{true, false, false}, sse2{true, true, false},
        avx2{true, true, true};
    // Avx2 needs the processor's AVX2 plus either setting, and a processor without SSE2 gets
    // Scalar whatever the settings.
    struct Case {
        CpuFeatures cpu;
        bool sse_allowed, sse2_allowed;
        PixelForm expected;
    } cases[] = {
        {avx2, true, true, PixelForm::Avx2},
        {avx2, true, false, PixelForm::Avx2}, // either setting is enough
        {avx2, false, true, PixelForm::Avx2},
        {avx2, false, false, PixelForm::Scalar}, // both off: the scalar form
        {sse2, true, true, PixelForm::Sse2},
        {sse2, false, true, PixelForm::Sse2},
        {sse2, false, false, PixelForm::Scalar},
        {sse_only, true, true, PixelForm::Scalar}, // the vector forms need SSE2
        {none, true, true, PixelForm::Scalar},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_pixel_form(c.cpu, c.sse_allowed, c.sse2_allowed), c.expected)
            << c.cpu.sse << c.cpu.sse2 << c.cpu.avx2 << " " << c.sse_allowed << c.sse2_allowed;
}

// There are two routes to the scalar form: a processor reporting no features with both settings
// on, and this processor with both settings off.
TEST(PixelOps, AProcessorWithoutFeaturesOrSettingsOffGiveTheScalarFunctions) {
    RowFunctions scalar = scalar_row_functions();
    for (const auto& [cpu, allowed] :
         {std::pair{CpuFeatures{}, true}, std::pair{detect_cpu_features(), false}}) {
        auto ops = make_pixel_ops(cpu, allowed, allowed);
        EXPECT_EQ(ops->form(), PixelForm::Scalar);
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
            // Opacity 256 takes the odd entry 2 × mode + 1, and 128 takes the even entry 2 × mode.
            EXPECT_EQ(ops->blend_row(false, mode, 256).function(), scalar.opaque[2 * mode + 1]);
            EXPECT_EQ(ops->blend_row(true, mode, 128).function(), scalar.alpha[2 * mode]);
        }
    }
}

TEST(PixelOps, ThisProcessorGetsItsWidestForm) {
    CpuFeatures cpu = detect_cpu_features();
    auto ops = make_pixel_ops(cpu, true, true);
#if defined(__x86_64__)
    // Every x86-64 processor has SSE2, so with both settings on the form is Avx2 or Sse2, never
    // Scalar.
    EXPECT_EQ(ops->form(), cpu.avx2 ? PixelForm::Avx2 : PixelForm::Sse2);
    EXPECT_NE(ops->blend_row(true, 0, 256).function(), scalar_row_functions().alpha[1]);
#else
    EXPECT_EQ(ops->form(), PixelForm::Scalar);
#endif
}

// The entry of a blend table is mode × 2, plus 1 at full opacity; the alpha masked table always
// gives its entry 0.
TEST(PixelOps, PicksTheBlendTableEntryByModeAlphaMaskAndOpacity) {
    PixelOps ops(PixelForm::Scalar);
    RowFunctions f = scalar_row_functions();
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(ops.blend_row(false, mode, 256).function(), f.opaque[2 * mode + 1]);
        EXPECT_EQ(ops.blend_row(false, mode, 255).function(), f.opaque[2 * mode]);
        EXPECT_EQ(ops.blend_row(true, mode, 256).function(), f.alpha[2 * mode + 1]);
        // Any opacity below 256, 0 and 255 alike, takes the even entry.
        EXPECT_EQ(ops.blend_row(true, mode, 0).function(), f.alpha[2 * mode]);
        EXPECT_EQ(ops.masked_row(false, mode, 256).function(), f.opaque_masked[2 * mode + 1]);
        EXPECT_EQ(ops.masked_row(false, mode, 17).function(), f.opaque_masked[2 * mode]);
        EXPECT_EQ(ops.masked_row(true, mode, 256).function(), f.alpha_masked[2 * mode]);
        EXPECT_EQ(ops.masked_row(true, mode, 17).function(), f.alpha_masked[2 * mode]);
    }
}

} // namespace
} // namespace qelmar::graphics
