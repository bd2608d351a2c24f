// The vector forms of the row functions, written once over a register type V. rows_sse2.cpp
// includes this with 128-bit registers, rows_avx2.cpp (compiled for AVX2) with 256-bit ones; each
// defines V in an anonymous namespace, so every function instantiated here stays inside its own
// file and an AVX2 instruction can never reach a processor without AVX2 through a shared copy.
//
// The vector forms give exactly the bytes of the scalar forms. Bytes are split into 16-bit lanes
// (the even bytes blue and red, the odd bytes green and alpha of each pixel), where every blend is
// one multiply: ⌊(256 × d + (X − d) × w) / 256⌋ with w at most 256 stays below 2^16, and computed
// modulo 2^16 it comes out exact even though (X − d) × w alone does not fit. The last pixels of a
// row that fill no whole register go to the scalar form; the vector part always covers an even
// number of pixels, so the formulas on pixel pairs see the same pairs.
//
// V provides: reg, kBytes, load, store, zero, set16, set32, and_, or_, xor_, add16, sub16,
// mullo16, mulhi16 (unsigned), min16 and max16 (signed), srli16<N>, slli16<N>, srli32<N>,
// slli32<N>, adds8, subs8, max8 and min8 (unsigned bytes), unpacklo8, unpackhi8, unpacklo64,
// bsrli8 (bytes right by 8 within each 128-bit half) and pack_bytes (16-bit lanes to bytes,
// saturating, in order).
#pragma once

#include <cstring>
#include <utility>

#include "graphics/scalar_rows.h"

namespace qelmar::graphics::vector_rows {

template <class V> using Reg = typename V::reg;

// The even and the odd bytes of a register, each in 16-bit lanes.
template <class V> struct Lanes { Reg<V> even, odd; };

template <class V> Lanes<V> split(Reg<V> x) {
    return {V::and_(x, V::set16(0x00FF)), V::template srli16<8>(x)};
}
template <class V> Reg<V> join(Lanes<V> x) {
    return V::or_(x.even, V::template slli16<8>(x.odd));
}
// f of every byte of s and d, computed in 16-bit lanes.
template <class V, class F> Reg<V> per_byte_16(Reg<V> s, Reg<V> d, F f) {
    Lanes<V> ls = split<V>(s), ld = split<V>(d);
    return join<V>({f(ls.even, ld.even), f(ls.odd, ld.odd)});
}

// ⌊x / 255⌋ = ⌊x × 0x8081 / 2^23⌋, exact for every 16-bit x.
template <class V> Reg<V> div255(Reg<V> x) {
    return V::template srli16<7>(V::mulhi16(x, V::set16(0x8081)));
}

// The modes with a vector form whose X is computed a byte at a time; the others (3, 5 and 17)
// need 16-bit lanes.
template <int Mode>
constexpr bool kBytewise =
    Mode == 0 || Mode == 1 || Mode == 2 || Mode == 6 || Mode == 7 || Mode == 13;

template <class V, int Mode> Reg<V> blend_bytes(Reg<V> s, Reg<V> d) {
    if constexpr (Mode == 0)
        return s;
    else if constexpr (Mode == 1)
        return V::adds8(s, d);
    else if constexpr (Mode == 2)
        return V::subs8(s, d);
    else if constexpr (Mode == 6)
        return V::max8(s, d);
    else if constexpr (Mode == 7)
        return V::min8(s, d);
    else if constexpr (Mode == 13) // max(0, s + d − 255) = max(0, s − (255 − d))
        return V::subs8(s, V::xor_(d, V::set16(-1)));
    else
        static_assert(kBytewise<Mode>);
}

template <class V, int Mode> Reg<V> blend_lane(Reg<V> s, Reg<V> d) {
    if constexpr (Mode == 3) // ⌊s × d / 255⌋
        return div255<V>(V::mullo16(s, d));
    else if constexpr (Mode == 5) // s + d − ⌊s × d / 255⌋
        return V::sub16(V::add16(s, d), div255<V>(V::mullo16(s, d)));
    else if constexpr (Mode == 17) { // min(255, max(0, 2 × s + d − 256))
        Reg<V> x = V::sub16(V::add16(V::add16(s, s), d), V::set16(256));
        return V::min16(V::max16(x, V::zero()), V::set16(255));
    } else
        static_assert(Mode == 3, "no vector form for this blend mode");
}

// X(s, d) of every byte, in 16-bit lanes.
template <class V, int Mode> Lanes<V> blend_lanes(Reg<V> s, Reg<V> d) {
    if constexpr (kBytewise<Mode>) {
        return split<V>(blend_bytes<V, Mode>(s, d));
    } else {
        Lanes<V> ls = split<V>(s), ld = split<V>(d);
        return {blend_lane<V, Mode>(ls.even, ld.even), blend_lane<V, Mode>(ls.odd, ld.odd)};
    }
}

// X(s, d) of every byte.
template <class V, int Mode> Reg<V> blend_value(Reg<V> s, Reg<V> d) {
    if constexpr (kBytewise<Mode>)
        return blend_bytes<V, Mode>(s, d);
    else
        return join<V>(blend_lanes<V, Mode>(s, d));
}

// What a blend adds before the division by 256: nothing, 255 (rounding up), or the source byte
// (mode 0 with alpha: ⌊(d × (256 − w) + s × (w + 1)) / 256⌋ = ⌊(256d + s + (s − d)w) / 256⌋).
enum class Bias { None, RoundUp, Source };

// Every byte: ⌊(256 × d + (x − d) × w + bias) / 256⌋, with the weights of the even and the odd
// bytes in 16-bit lanes (0 to 256).
template <class V, Bias B> Reg<V> mix(Reg<V> d, Lanes<V> x, Reg<V> w_even, Reg<V> w_odd) {
    Reg<V> high = V::set16(0xFF00);
    Lanes<V> ld = split<V>(d);
    Reg<V> even = V::add16(V::template slli16<8>(d), V::mullo16(V::sub16(x.even, ld.even), w_even));
    Reg<V> odd = V::add16(V::and_(d, high), V::mullo16(V::sub16(x.odd, ld.odd), w_odd));
    if constexpr (B == Bias::RoundUp) {
        even = V::add16(even, V::set16(255));
        odd = V::add16(odd, V::set16(255));
    } else if constexpr (B == Bias::Source) {
        even = V::add16(even, x.even);
        odd = V::add16(odd, x.odd);
    }
    return V::or_(V::template srli16<8>(even), V::and_(odd, high));
}

// Weights per pixel, from 32-bit lanes holding a pixel's weight (at most 256): the colour bytes
// get it, and either the alpha byte too or 0 (the alpha byte stays as it is).
template <class V> Reg<V> all_bytes_weight(Reg<V> w) {
    return V::or_(w, V::template slli32<16>(w));
}
template <class V> Reg<V> source_alpha(Reg<V> s) {
    return V::template srli32<24>(s);
}

// Runs step(source, destination) → new destination over the whole registers of a row and
// returns the bytes done.
template <class V, class Step>
size_t each_register(uint8_t* dst, const uint8_t* src, size_t bytes, Step step) {
    size_t whole = bytes - bytes % V::kBytes;
    for (size_t i = 0; i < whole; i += V::kBytes)
        V::store(dst + i, step(V::load(src + i), V::load(dst + i)));
    return whole;
}

template <class V, int Mode>
void t1(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity, size_t bytes) {
    using R = Reg<V>;
    if constexpr (Mode == 0) {
        std::memcpy(dst, src, bytes);
    } else {
        size_t done = each_register<V>(dst, src, bytes, [](R s, R d) {
            if constexpr (Mode == 3) // pixel pairs: ⌊(s + 1) × d / 256⌋
                return per_byte_16<V>(s, d, [](R s, R d) {
                    return V::template srli16<8>(V::mullo16(V::add16(s, V::set16(1)), d));
                });
            else
                return blend_value<V, Mode>(s, d);
        });
        scalar::t1<Mode>(tables, dst + done, src + done, opacity, bytes - done);
    }
}

template <class V, int Mode>
void t2(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
    using R = Reg<V>;
    R w = V::set16(a);
    size_t done = each_register<V>(dst, src, bytes, [w](R s, R d) {
        return mix<V, Bias::None>(d, blend_lanes<V, Mode>(s, d), w, w);
    });
    scalar::t2<Mode>(tables, dst + done, src + done, a, bytes - done);
}

// The templates with source alpha, given the weight of each pixel from its source alpha (in
// 32-bit lanes): mode 0 blends all four bytes, ⌊(d × (256 − w) + s × (w + 1)) / 256⌋, the other
// modes the colour bytes.
template <class V, int Mode, class Weight>
size_t blend_with_alpha(uint8_t* dst, const uint8_t* src, size_t bytes, Weight weight) {
    using R = Reg<V>;
    return each_register<V>(dst, src, bytes, [weight](R s, R d) {
        R w = weight(source_alpha<V>(s));
        if constexpr (Mode == 0) {
            w = all_bytes_weight<V>(w);
            return mix<V, Bias::Source>(d, split<V>(s), w, w);
        } else {
            return mix<V, Bias::None>(d, blend_lanes<V, Mode>(s, d), all_bytes_weight<V>(w), w);
        }
    });
}

// T3: w = sA + 1 (mode 0: sA).
template <class V, int Mode>
void t3(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity, size_t bytes) {
    size_t done = blend_with_alpha<V, Mode>(
        dst, src, bytes, [](Reg<V> sa) { return Mode == 0 ? sa : V::add16(sa, V::set32(1)); });
    scalar::t3<Mode>(tables, dst + done, src + done, opacity, bytes - done);
}

// T4: w = ⌊a × (sA + 1) / 256⌋ (mode 0: ⌊a × sA / 256⌋).
template <class V, int Mode>
void t4(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
    Reg<V> opacity = V::set32(a);
    size_t done = blend_with_alpha<V, Mode>(dst, src, bytes, [opacity](Reg<V> sa) {
        Reg<V> alpha = Mode == 0 ? sa : V::add16(sa, V::set32(1));
        return V::template srli16<8>(V::mullo16(alpha, opacity));
    });
    scalar::t4<Mode>(tables, dst + done, src + done, a, bytes - done);
}

// T5 of mode 0: colour bytes with b = W[m] when b > 1; at full opacity rounding up
// (d − ⌊(d − s) × b / 256⌋ = ⌈(256 × d + (s − d) × b) / 256⌉).
template <class V, bool FullOpacity>
void t5_normal(const PixelTables& tables, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
               const MaskWeights& weights, size_t bytes) {
    constexpr size_t pixels = V::kBytes / 4;
    size_t whole = bytes - bytes % V::kBytes;
    for (size_t i = 0; i < whole; i += V::kBytes) {
        alignas(32) int32_t lanes[pixels];
        for (size_t k = 0; k < pixels; ++k) {
            int32_t b = weights[mask[i + 4 * k]];
            lanes[k] = b > 1 ? b : 0; // a weight of 0 leaves the pixel as it is
        }
        Reg<V> w = V::load(lanes), d = V::load(dst + i);
        constexpr Bias bias = FullOpacity ? Bias::RoundUp : Bias::None;
        V::store(dst + i, mix<V, bias>(d, split<V>(V::load(src + i)), all_bytes_weight<V>(w), w));
    }
    scalar::t5<0, FullOpacity>(tables, dst + whole, src + whole, mask + whole, weights,
                               bytes - whole);
}

// The library's own vector forms (templates only so that each file keeps its own copy).
template <class V> void zero(uint8_t* dst, size_t bytes) {
    std::memset(dst, 0, bytes);
}
template <class V> void fill(uint8_t* dst, uint8_t value, size_t bytes) {
    std::memset(dst, value, bytes);
}
template <class V> void copy(uint8_t* dst, const uint8_t* src, size_t bytes) {
    std::memcpy(dst, src, bytes);
}

template <class V> void fill32(uint8_t* dst, uint32_t pattern, size_t bytes) {
    Reg<V> v = V::set32(int32_t(pattern));
    size_t whole = bytes - bytes % V::kBytes;
    for (size_t i = 0; i < whole; i += V::kBytes) V::store(dst + i, v);
    scalar::fill32(dst + whole, pattern, bytes - whole);
}

template <class V>
void cross_fade(uint8_t* dst, const uint8_t* first, const uint8_t* second, int weight,
                size_t bytes) {
    Reg<V> w = V::set16(weight);
    size_t whole = bytes - bytes % V::kBytes;
    for (size_t i = 0; i < whole; i += V::kBytes)
        V::store(dst + i,
                 mix<V, Bias::None>(V::load(first + i), split<V>(V::load(second + i)), w, w));
    scalar::cross_fade(dst + whole, first + whole, second + whole, weight, bytes - whole);
}

template <class V>
void half_size(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t dst_bytes) {
    using R = Reg<V>;
    // Two rows of four pixels (per 128-bit half) to two output pixels, as 16-bit lanes.
    auto reduce = [](R t, R b) {
        R z = V::zero();
        R left = V::add16(V::unpacklo8(t, z), V::unpacklo8(b, z));
        R right = V::add16(V::unpackhi8(t, z), V::unpackhi8(b, z));
        left = V::add16(left, V::bsrli8(left));
        right = V::add16(right, V::bsrli8(right));
        return V::template srli16<2>(V::unpacklo64(left, right));
    };
    size_t whole = dst_bytes - dst_bytes % V::kBytes;
    for (size_t i = 0; i < whole; i += V::kBytes) {
        const uint8_t* t = top + 2 * i;
        const uint8_t* b = bottom + 2 * i;
        R first = reduce(V::load(t), V::load(b));
        R second = reduce(V::load(t + V::kBytes), V::load(b + V::kBytes));
        V::store(dst + i, V::pack_bytes(first, second));
    }
    scalar::half_size(dst + whole, top + 2 * whole, bottom + 2 * whole, dst_bytes - whole);
}

// The blend modes with vector forms of T1 to T4.
template <class V, int... Modes>
void use_blend_functions(RowFunctions& f, std::integer_sequence<int, Modes...>) {
    ((f.opaque[2 * Modes + 1] = t1<V, Modes>, f.opaque[2 * Modes] = t2<V, Modes>,
      f.alpha[2 * Modes + 1] = t3<V, Modes>, f.alpha[2 * Modes] = t4<V, Modes>),
     ...);
}

template <class V> void use_vector_functions(RowFunctions& f) {
    use_blend_functions<V>(f, std::integer_sequence<int, 0, 1, 2, 3, 5, 6, 7, 13, 17>());
    f.opaque_masked[1] = t5_normal<V, true>;
    f.opaque_masked[0] = t5_normal<V, false>;
    f.zero = zero<V>;
    f.fill = fill<V>;
    f.fill32 = fill32<V>;
    f.copy = copy<V>;
    f.cross_fade = cross_fade<V>;
    f.half_size = half_size<V>;
}

} // namespace qelmar::graphics::vector_rows
