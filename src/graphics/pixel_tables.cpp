/*
 * Computes the per-channel blend formulas of the 19 modes and fills the lookup tables of
 * PixelTables once, in its constructor. formula<Mode> gives X(s, d) for one mode. kFormulas
 * gathers all of them as function pointers for blend_value. tabulate writes modes 3 to 18 as
 * consecutive 256 × 256 byte tables, walking every source row and destination column. The
 * constructor also fills the signed product, reciprocal and saturating tables that the accessors
 * read.
 */
#include "graphics/pixel_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace qelmar::graphics {
namespace {

// Keeps the results of soft light and of mode 17, which can leave the byte range, within 0 to 255.
int clamp_byte(int v) {
    return std::clamp(v, 0, 255);
}

// Soft light keeps the engine's own constants; the square roots are taken in floating point and
// each term is truncated to an integer as a whole.
int soft_light(int s, int d) {
    // d runs 0 to 255, so the root lies between 1 and 16.
    double root = std::sqrt(256.0 - d);
    int x;
    // The three branches differ only in t and the shift: 15 for sources below 128 or destinations
    // up to 32, else 16.
    if (s < 128) {
        int t = int(16384.0 - root);
        x = d + (((s - 128) * t) >> 15);
    } else if (d <= 32) {
        // d = 0 gives root 16 and t = 16384 − 16 × 768 = 4096; s = 255 then gives (127 × 4096) >>
        // 15 = 15.
        int t = int(16384.0 - root * (768 - 8 * d));
        x = d + (((s - 128) * t) >> 15);
    } else {
        int t = int(16384.0 - root);
        x = d + (((s - 128) * t) >> 16);
    }
    return clamp_byte(x);
}

int vivid_light(int s, int d) {
    // Returning early keeps the next line from dividing by 2 × 0.
    if (s == 0) return 0;
    if (s < 128) return std::max(0, (255 * d + 510 * s - 65025) / (2 * s));
    // s = 255 is handled by the next line, so the divisor 2 × (255 − s) is never 0 here.
    if (s < 255) return std::min(255, 255 * d / (2 * (255 - s)));
    return 255;
}

// X(s, d) of one mode.
template <int Mode> int formula(int s, int d) {
    // Only the branch of Mode is compiled, so kBlendModeCount must match the modes listed here.
    if constexpr (Mode == 0) return s;
    if constexpr (Mode == 1) return std::min(255, s + d);
    if constexpr (Mode == 2) return std::max(0, s - d);
    if constexpr (Mode == 3) return s * d / 255;
    if constexpr (Mode == 4) { // divide: a destination of 0 gives 0 for a source of 0, else 255
        if (d == 0) return s == 0 ? 0 : 255;
        // d is at least 1 here, and 255 × s / d exceeds 255 whenever s > d, hence the min.
        return std::min(255, 255 * s / d);
    }
    if constexpr (Mode == 5) return s + d - s * d / 255;
    if constexpr (Mode == 6) return std::max(s, d);
    if constexpr (Mode == 7) return std::min(s, d);
    if constexpr (Mode == 8) return std::abs(s - d);
    if constexpr (Mode == 9) return s + d - 2 * (s * d / 255);
    if constexpr (Mode == 10) { // overlay: chooses by the destination
        if (d < 128) return 2 * s * d / 255;
        if (d == 128) return s;
        // s = 255, d = 255 gives 2 × 255 × 1 / 255 + 510 − 257 = 255.
        return 2 * s * (256 - d) / 255 + 2 * d - 257;
    }
    // s = 255 makes the divisor 1, so any d above 0 reaches the clamp.
    if constexpr (Mode == 11) return std::min(255, 256 * d / (256 - s));
    // s + 1 runs 1 to 256 and is never 0.
    if constexpr (Mode == 12) return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    if constexpr (Mode == 13) return std::max(0, s + d - 255);
    if constexpr (Mode == 14) { // hard light: chooses by the source
        if (s < 128) return 2 * s * d / 255;
        if (s == 128) return d;
        return 2 * d * (256 - s) / 255 + 2 * s - 257;
    }
    if constexpr (Mode == 15) return soft_light(s, d);
    if constexpr (Mode == 16) return vivid_light(s, d);
    if constexpr (Mode == 17) return clamp_byte(2 * s + d - 256);
    if constexpr (Mode == 18) return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
}

template <int... Modes>
constexpr std::array<int (*)(int, int), sizeof...(Modes)>
formulas(std::integer_sequence<int, Modes...>) {
    // Entry i holds formula<i>, so blend_value indexes the array by mode directly.
    return {formula<Modes>...};
}
constexpr auto kFormulas = formulas(std::make_integer_sequence<int, kBlendModeCount>());

// The 256 × 256 tables of the modes, one after the other.
template <int... Modes> void tabulate(uint8_t* out, std::integer_sequence<int, Modes...>) {
    // Capturing out by reference lets each mode's table start where the previous one stopped.
    auto one = [&out]<int Mode>() {
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) *out++ = uint8_t(formula<Mode>(s, d));
    };
    (one.template operator()<Modes + kFirstTabulatedMode>(), ...);
}

} // namespace

// mode must be 0 to 18, because kFormulas is indexed without a check.
int blend_value(int mode, int s, int d) {
    return kFormulas[size_t(mode)](s, d);
}

PixelTables::PixelTables()
    : product_255_(257 * 512), product_256_(257 * 512), reciprocal_(256 * 256),
      saturating_add_(511), saturating_subtract_(511),
      blend_(size_t(kBlendModeCount - kFirstTabulatedMode) * 65536) {
    for (int i = 0; i <= 256; ++i)
        for (int j = 0; j < 512; ++j) {
            // j − 255 spans −255 to 255, so both quotients fit int16_t; i = 256, j = 0 gives −256
            // here and −255 below.
            product_255_[index_512(i, j)] = int16_t(i * (j - 255) / 255);
            product_256_[index_512(i, j)] = int16_t(i * (j - 255) / 256);
        }
    // Row 0 is never written and keeps the zeros the vector started with. The largest entry is 256
    // × 255 / 1 = 65280, which needs uint16_t.
    for (int r = 1; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            reciprocal_[size_t(r) * 256 + size_t(c)] = uint16_t(256 * c / r);
    for (int k = 0; k < 511; ++k) {
        // k is the sum of two bytes: 300 gives 255 in the add table and 45 in the subtract table.
        saturating_add_[size_t(k)] = uint8_t(std::min(k, 255));
        saturating_subtract_[size_t(k)] = uint8_t(std::max(0, k - 255));
    }
    // The modes go in order, so blend(m) finds mode m at (m − 3) × 65536.
    tabulate(blend_.data(),
             std::make_integer_sequence<int, kBlendModeCount - kFirstTabulatedMode>());
}

} // namespace qelmar::graphics
