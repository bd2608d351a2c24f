// The scalar forms: one channel at a time, exactly as the formulas read. This file is compiled
// without automatic vectorisation (and without turning loops into library calls), so that it is
// the plain reference the vector forms are checked against and the form that runs when the
// settings turn the vector routines off.
#include "graphics/scalar_rows.h"

#include <algorithm>
#include <utility>

#include "graphics/pixel_tables.h"

namespace qelmar::graphics::scalar {
namespace {

constexpr int kColourBytes = 3; // blue, green, red; byte 3 is alpha

// X(s, d) of one mode: modes 0 to 2 from their formulas, 3 to 18 from their tables.
template <int Mode> class Blend {
  public:
    explicit Blend(const PixelTables& tables) : tables_(tables) {
        if constexpr (Mode >= kFirstTabulatedMode) table_ = tables.blend(Mode);
    }
    int operator()(int s, int d) const {
        if constexpr (Mode == 0)
            return s;
        else if constexpr (Mode == 1)
            return tables_.saturating_add(s + d);
        else if constexpr (Mode == 2)
            return tables_.saturating_subtract(255 + s - d);
        else
            return table_[s * 256 + d];
    }

  private:
    const PixelTables& tables_;
    const uint8_t* table_ = nullptr;
};

// The formulas that work on pixel pairs treat a last unpaired pixel differently.
size_t paired_pixels(size_t bytes) {
    return bytes / 4 & ~size_t(1);
}

void copy_bytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) dst[i] = src[i];
}

void fill_bytes(uint8_t* dst, uint8_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) dst[i] = value;
}

void zero_bytes(uint8_t* dst, size_t bytes) {
    fill_bytes(dst, 0, bytes);
}

// Colour bytes d ← d + ⌊(X − d) × weight / 2^Shift⌋.
template <int Mode, int Shift = 8>
void blend_colour(const Blend<Mode>& x, uint8_t* d, const uint8_t* s, int weight) {
    for (int c = 0; c < kColourBytes; ++c)
        d[c] = uint8_t(d[c] + (((x(s[c], d[c]) - d[c]) * weight) >> Shift));
}

// Mode 0 with source alpha, four bytes of a pixel pair: d ← ⌊(d × (256 − w) + s × (w + 1)) / 256⌋.
// It never exceeds 255: the sum is at most 255 × 257.
void over_pair_pixel(uint8_t* d, const uint8_t* s, int w) {
    for (int c = 0; c < 4; ++c) d[c] = uint8_t((d[c] * (256 - w) + s[c] * (w + 1)) >> 8);
}

// Runs colour(destination pixel, source pixel, b) on every pixel whose mask weight b = W[m] is
// above 1; the others stay as they are.
template <class Colour>
void each_masked_pixel(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                       const MaskWeights& weights, size_t bytes, Colour colour) {
    for (size_t i = 0; i < bytes / 4; ++i) {
        int b = weights[mask[4 * i]];
        if (b > 1) colour(dst + 4 * i, src + 4 * i, b);
    }
}

// T6: b' = b × (sA + 1) (mode 0: b × sA); colour bytes d ← d + ⌊(X − d) × b' / 65536⌋.
template <int Mode>
void t6(const PixelTables& tables, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
        const MaskWeights& weights, size_t bytes) {
    Blend<Mode> x(tables);
    each_masked_pixel(dst, src, mask, weights, bytes, [&x](uint8_t* d, const uint8_t* s, int b) {
        blend_colour<Mode, 16>(x, d, s, b * (Mode == 0 ? s[3] : s[3] + 1));
    });
}

// "Over" onto a destination with alpha. The colour is clamped to a byte: the weights of the
// forms with an opacity can exceed 256 when the new alpha is small, which would otherwise wrap a
// colour around (0 becoming 125, say).

// Colour bytes d ← d + ⌊(s − d) × c / 256⌋ with c = ⌊256 × sA / A'⌋ (at most 256), alpha ← A'.
void over_pixel(const PixelTables& tables, uint8_t* d, const uint8_t* s, int new_alpha) {
    int c = tables.reciprocal(new_alpha, s[3]);
    for (int k = 0; k < kColourBytes; ++k) d[k] = uint8_t(d[k] + (((s[k] - d[k]) * c) >> 8));
    d[3] = uint8_t(new_alpha);
}

int union_alpha(const PixelTables& tables, int da, int sa) {
    return da + sa - tables.multiply(da, sa);
}

void over(const PixelTables& tables, uint8_t* dst, const uint8_t* src, size_t bytes) {
    for (size_t i = 0; i < bytes / 4; ++i) {
        uint8_t* d = dst + 4 * i;
        over_pixel(tables, d, src + 4 * i, union_alpha(tables, d[3], src[4 * i + 3]));
    }
}

void over_opacity(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int a,
                  size_t bytes) {
    for (size_t i = 0; i < bytes / 4; ++i) {
        uint8_t* d = dst + 4 * i;
        const uint8_t* s = src + 4 * i;
        int new_alpha = d[3] + ((a * (s[3] - tables.multiply(d[3], s[3]))) >> 8);
        int64_t weight = int64_t(a) * tables.reciprocal(new_alpha, s[3]);
        for (int k = 0; k < kColourBytes; ++k)
            d[k] = uint8_t(std::clamp<int64_t>(d[k] + (((s[k] - d[k]) * weight) >> 16), 0, 255));
        d[3] = uint8_t(new_alpha);
    }
}

void over_faded(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
    for (size_t i = 0; i < bytes / 4; ++i) {
        uint8_t* d = dst + 4 * i;
        d[3] = uint8_t((a * d[3]) >> 8);
        over_pixel(tables, d, src + 4 * i, union_alpha(tables, d[3], src[4 * i + 3]));
    }
}

void over_faded_weighted(const PixelTables&, uint8_t* dst, const uint8_t* src, int a, int b,
                         size_t bytes) {
    for (size_t i = 0; i < bytes / 4; ++i) {
        uint8_t* d = dst + 4 * i;
        const uint8_t* s = src + 4 * i;
        int da = (a * d[3]) >> 8;
        int sa = s[3];
        int new_alpha = da + ((b * (sa - ((da * (sa + 1)) >> 8))) >> 8);
        for (int k = 0; k < kColourBytes; ++k) {
            int step = (((s[k] - d[k]) * b) >> 8) * sa / (new_alpha + 1);
            d[k] = uint8_t(std::clamp(d[k] + step, 0, 255));
        }
        d[3] = uint8_t(new_alpha);
    }
}

template <int... Modes>
void fill_blend_tables(RowFunctions& f, std::integer_sequence<int, Modes...>) {
    ((f.opaque[2 * Modes + 1] = t1<Modes>, f.opaque[2 * Modes] = t2<Modes>,
      f.alpha[2 * Modes + 1] = t3<Modes>, f.alpha[2 * Modes] = t4<Modes>,
      f.opaque_masked[2 * Modes + 1] = t5<Modes, true>,
      f.opaque_masked[2 * Modes] = t5<Modes, false>,
      // Entry 1 of the alpha masked table is never read; it holds T6 too.
      f.alpha_masked[2 * Modes + 1] = f.alpha_masked[2 * Modes] = t6<Modes>),
     ...);
}

} // namespace

template <int Mode>
void t1(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int, size_t bytes) {
    if constexpr (Mode == 0) {
        copy_bytes(dst, src, bytes);
    } else if constexpr (Mode == 3) {
        // Pixel pairs take ⌊(s + 1) × d / 256⌋, a last unpaired pixel the multiply table.
        size_t paired = paired_pixels(bytes);
        for (size_t i = 0; i < paired * 4; ++i) dst[i] = uint8_t(((src[i] + 1) * dst[i]) >> 8);
        for (size_t i = paired * 4; i < bytes / 4 * 4; ++i)
            dst[i] = uint8_t(tables.multiply(src[i], dst[i]));
    } else {
        Blend<Mode> x(tables);
        for (size_t i = 0; i < bytes / 4 * 4; ++i) dst[i] = uint8_t(x(src[i], dst[i]));
    }
}

template <int Mode>
void t2(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
    Blend<Mode> x(tables);
    for (size_t i = 0; i < bytes / 4 * 4; ++i) {
        int d = dst[i], step = x(src[i], d) - d;
        // Difference rounds towards zero here, through the signed product table.
        if constexpr (Mode == 8)
            dst[i] = uint8_t(d + tables.signed_product_256(a, step + 255));
        else
            dst[i] = uint8_t(d + ((step * a) >> 8));
    }
}

template <int Mode>
void t3(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int, size_t bytes) {
    if constexpr (Mode == 0) {
        // Pixel pairs blend all four bytes, alpha included; a last unpaired pixel only its colour.
        size_t paired = paired_pixels(bytes);
        for (size_t i = 0; i < paired; ++i)
            over_pair_pixel(dst + 4 * i, src + 4 * i, src[4 * i + 3]);
        if (paired < bytes / 4) {
            uint8_t* d = dst + 4 * paired;
            const uint8_t* s = src + 4 * paired;
            blend_colour(Blend<0>(tables), d, s, s[3] + 1);
        }
    } else {
        Blend<Mode> x(tables);
        for (size_t i = 0; i < bytes / 4; ++i)
            blend_colour(x, dst + 4 * i, src + 4 * i, src[4 * i + 3] + 1);
    }
}

template <int Mode>
void t4(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
    if constexpr (Mode == 0) {
        // w = ⌊a × sA / 256⌋; pixel pairs blend all four bytes, a last unpaired pixel its colour
        // as ⌊d × (256 − w) / 256⌋ + ⌊(w + 1) × s / 256⌋.
        size_t paired = paired_pixels(bytes);
        for (size_t i = 0; i < paired; ++i)
            over_pair_pixel(dst + 4 * i, src + 4 * i, (a * src[4 * i + 3]) >> 8);
        if (paired < bytes / 4) {
            uint8_t* d = dst + 4 * paired;
            const uint8_t* s = src + 4 * paired;
            int w = (a * s[3]) >> 8;
            for (int c = 0; c < kColourBytes; ++c)
                d[c] = uint8_t(((d[c] * (256 - w)) >> 8) + (((w + 1) * s[c]) >> 8));
        }
    } else {
        Blend<Mode> x(tables);
        for (size_t i = 0; i < bytes / 4; ++i)
            blend_colour(x, dst + 4 * i, src + 4 * i, (a * src[4 * i + 3] + a) >> 8);
    }
}

template <int Mode, bool FullOpacity>
void t5(const PixelTables& tables, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
        const MaskWeights& weights, size_t bytes) {
    Blend<Mode> x(tables);
    each_masked_pixel(dst, src, mask, weights, bytes, [&x](uint8_t* d, const uint8_t* s, int b) {
        if constexpr (Mode == 0 && FullOpacity) {
            for (int c = 0; c < kColourBytes; ++c)
                d[c] = uint8_t(d[c] - (((d[c] - s[c]) * b) >> 8));
        } else {
            blend_colour(x, d, s, b);
        }
    });
}

// The vector forms finish their rows with these.
#define QELMAR_SCALAR_BLEND(M)                                                                     \
    template void t1<M>(const PixelTables&, uint8_t*, const uint8_t*, int, size_t);                \
    template void t2<M>(const PixelTables&, uint8_t*, const uint8_t*, int, size_t);                \
    template void t3<M>(const PixelTables&, uint8_t*, const uint8_t*, int, size_t);                \
    template void t4<M>(const PixelTables&, uint8_t*, const uint8_t*, int, size_t);                \
    template void t5<M, false>(const PixelTables&, uint8_t*, const uint8_t*, const uint8_t*,       \
                               const MaskWeights&, size_t);                                        \
    template void t5<M, true>(const PixelTables&, uint8_t*, const uint8_t*, const uint8_t*,        \
                              const MaskWeights&, size_t);
QELMAR_SCALAR_BLEND(0)
QELMAR_SCALAR_BLEND(1)
QELMAR_SCALAR_BLEND(2)
QELMAR_SCALAR_BLEND(3)
QELMAR_SCALAR_BLEND(5)
QELMAR_SCALAR_BLEND(6)
QELMAR_SCALAR_BLEND(7)
QELMAR_SCALAR_BLEND(13)
QELMAR_SCALAR_BLEND(17)
#undef QELMAR_SCALAR_BLEND

void fill32(uint8_t* dst, uint32_t pattern, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(pattern >> (8 * (i % 4)));
}

void cross_fade(uint8_t* dst, const uint8_t* first, const uint8_t* second, int weight,
                size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        dst[i] = uint8_t(first[i] + (((second[i] - first[i]) * weight) >> 8));
}

void half_size(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t dst_bytes) {
    for (size_t i = 0; i < dst_bytes / 4 * 4; ++i) {
        size_t k = i / 4 * 8 + i % 4; // the same byte of the left pixel of the block
        dst[i] = uint8_t((top[k] + top[k + 4] + bottom[k] + bottom[k + 4]) >> 2);
    }
}

} // namespace qelmar::graphics::scalar

namespace qelmar::graphics {

RowFunctions scalar_row_functions() {
    RowFunctions f{};
    scalar::fill_blend_tables(f, std::make_integer_sequence<int, kBlendModeCount>());
    f.zero = scalar::zero_bytes;
    f.fill = scalar::fill_bytes;
    f.fill32 = scalar::fill32;
    f.copy = scalar::copy_bytes;
    f.cross_fade = scalar::cross_fade;
    f.half_size = scalar::half_size;
    f.over = scalar::over;
    f.over_opacity = scalar::over_opacity;
    f.over_faded = scalar::over_faded;
    f.over_faded_weighted = scalar::over_faded_weighted;
    return f;
}

} // namespace qelmar::graphics
