// The row functions in each of their forms. Every function rewrites a destination row in place
// from rows that lie wholly inside their pictures; it never allocates, never checks bounds and
// never touches a byte outside the rows it is given. Byte counts of pixel rows are 4 × the pixel
// count; the blend functions leave the bytes of a last partial pixel alone.
//
// Composition picks one blend function per child from four blend tables, indexed by
// blend mode × 2 + (1 when the opacity is 256, else 0):
//   opaque:        source without alpha, no mask   — T1 at full opacity, T2 below
//   alpha:         source with alpha, no mask      — T3 at full opacity, T4 below
//   opaque masked: source without alpha, mask      — T5 (the opacity is in the mask weights)
//   alpha masked:  source with alpha, mask         — T6 in both entries
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelmar::graphics {

class PixelTables;

// The weight of every mask byte (the mask pixel's blue byte), 0 to 256; weights of 1 or less
// leave the pixel unchanged. The caller folds the mask threshold, softness and opacity into it.
using MaskWeights = int32_t[256];

// Blend function of the opaque and alpha tables; the opacity is 256, or 0 to 255 below full.
using BlendRowFn = void (*)(const PixelTables& tables, uint8_t* dst, const uint8_t* src,
                            int opacity, size_t bytes);
// Blend function of the masked tables; `mask` is a row of mask pixels beside the source row.
using MaskedRowFn = void (*)(const PixelTables& tables, uint8_t* dst, const uint8_t* src,
                             const uint8_t* mask, const MaskWeights& weights, size_t bytes);

inline constexpr int kBlendTableSize = 2 * 19; // two entries for each of the 19 blend modes

enum class PixelForm : uint8_t {
    Scalar, // the formulas one channel at a time: the reference, and the form without SSE
    Sse2,   // 128-bit vectors, every x86-64 processor
    Avx2,   // 256-bit vectors
};

// One form's row functions. Plain arrays and pointers only: the AVX2 file fills it too and must
// not share inline code with the rest of the program.
struct RowFunctions {
    BlendRowFn opaque[kBlendTableSize];
    BlendRowFn alpha[kBlendTableSize];
    MaskedRowFn opaque_masked[kBlendTableSize];
    MaskedRowFn alpha_masked[kBlendTableSize];

    void (*zero)(uint8_t* dst, size_t bytes);
    void (*fill)(uint8_t* dst, uint8_t value, size_t bytes);
    // The pattern's bytes in memory order, repeated; a partial last group gets its first bytes.
    void (*fill32)(uint8_t* dst, uint32_t pattern, size_t bytes);
    void (*copy)(uint8_t* dst, const uint8_t* src, size_t bytes);
    // Every byte: dst = first + ⌊(second − first) × weight / 256⌋, weight 0 to 256.
    void (*cross_fade)(uint8_t* dst, const uint8_t* first, const uint8_t* second, int weight,
                       size_t bytes);
    // Half-size reduction: output pixel i averages the 2 × 2 block of pixels 2i and 2i + 1 of
    // the rows `top` and `bottom` (each 2 × dst_bytes long), every byte rounded down; the bytes
    // of a last partial pixel are left alone.
    void (*half_size)(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t dst_bytes);
    // "Over" onto a destination with alpha: at full opacity; at opacity 0 to 255; after scaling
    // the destination alpha by the opacity; and that with a further weight.
    void (*over)(const PixelTables& tables, uint8_t* dst, const uint8_t* src, size_t bytes);
    void (*over_opacity)(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity,
                         size_t bytes);
    void (*over_faded)(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity,
                       size_t bytes);
    void (*over_faded_weighted)(const PixelTables& tables, uint8_t* dst, const uint8_t* src,
                                int opacity, int weight, size_t bytes);
};

// The scalar forms of every row function.
RowFunctions scalar_row_functions();
// Replace the functions that have a vector form; the rest keep their scalar form. Only on x86-64,
// and the AVX2 forms only on a processor that has AVX2.
void use_sse2_row_functions(RowFunctions& functions);
void use_avx2_row_functions(RowFunctions& functions);

// The functions of a form (a form this build lacks gives the scalar forms).
RowFunctions row_functions(PixelForm form);

} // namespace qelmar::graphics
