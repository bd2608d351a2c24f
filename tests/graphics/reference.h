// The pixel formulas written out again, plainly and one pixel at a time, as the tests' own
// reference: no tables, no pairs of rows, nothing shared with the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qelmar::graphics::reference {

// Rounds towards minus infinity where / truncates: floor_div(−1, 256) is −((1 + 255) / 256) = −1,
// not 0.
inline int floor_div(int a, int b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// s and d are bytes from 0 to 255, and a mode outside 0–18 falls out of the switch to std::abort.
inline int blend(int mode, int s, int d) {
    switch (mode) {
    case 0:
        return s;
    case 1:
        return std::min(255, s + d);
    case 2:
        return std::max(0, s - d);
    case 3:
        return s * d / 255;
    case 4:
        return d == 0 ? (s == 0 ? 0 : 255) : std::min(255, 255 * s / d);
    case 5:
        return s + d - s * d / 255;
    case 6:
        return std::max(s, d);
    case 7:
        return std::min(s, d);
    case 8:
        return std::abs(s - d);
    case 9:
        return s + d - 2 * (s * d / 255);
    case 10:
        // Chooses by the destination. At s = 0, d = 255 the last branch gives 510 − 257 = 253.
        return d < 128 ? 2 * s * d / 255 : d == 128 ? s : 2 * s * (256 - d) / 255 + 2 * d - 257;
    case 11:
        return std::min(255, 256 * d / (256 - s));
    case 12:
        return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case 13:
        return std::max(0, s + d - 255);
    case 14:
        return s < 128 ? 2 * s * d / 255 : s == 128 ? d : 2 * d * (256 - s) / 255 + 2 * s - 257;
    case 15: {
        double root = std::sqrt(256.0 - d);
        double t = s >= 128 && d <= 32 ? 16384.0 - root * (768 - 8 * d) : 16384.0 - root;
        int shift = s >= 128 && d > 32 ? 65536 : 32768;
        // int(t) truncates after the whole subtraction. For s = 255, d = 20, t = 16384 − √236 ×
        // 608 ≈ 7043.9 becomes 7043, and ⌊127 × 7043 / 32768⌋ = 27 gives 47.
        return std::clamp(d + floor_div((s - 128) * int(t), shift), 0, 255);
    }
    case 16:
        if (s == 0) return 0;
        // For s = 64, d = 128: (32640 + 32640 − 65025) / 128 = 255 / 128 = 1.
        if (s < 128) return std::max(0, (255 * d + 510 * s - 65025) / (2 * s));
        if (s < 255) return std::min(255, 255 * d / (2 * (255 - s)));
        return 255;
    case 17:
        return std::clamp(2 * s + d - 256, 0, 255);
    case 18:
        return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
    std::abort();
}

// d + ⌊(x − d) × w / divisor⌋
inline uint8_t towards(int d, int x, int w, int divisor = 256) {
    // This floors rather than truncates: d = 10, x = 0, w = 100 gives 10 + ⌊−1000 / 256⌋ = 6,
    // where truncating would give 7.
    return uint8_t(d + floor_div((x - d) * w, divisor));
}

enum class Template { T1, T2, T3, T4, T5, T6 };

// One pixel of a blend: `last_unpaired` is true for the last pixel of a row with an odd pixel
// count, which the formulas on pixel pairs treat apart; `weight` is W[m] for T5 and T6.
inline void blend_pixel(Template t, int mode, uint8_t* d, const uint8_t* s, int opacity, int weight,
                        bool last_unpaired) {
    int sa = s[3];
    switch (t) {
    case Template::T1:
        for (int c = 0; c < 4; ++c) {
            // On paired pixels the product uses (s + 1) × d / 256, so 128 and 128 give 129 × 128 /
            // 256 = 64.
            if (mode == 3 && !last_unpaired)
                d[c] = uint8_t(floor_div((s[c] + 1) * d[c], 256));
            else
                d[c] = uint8_t(blend(mode, s[c], d[c]));
        }
        return;
    case Template::T2:
        for (int c = 0; c < 4; ++c) {
            int x = blend(mode, s[c], d[c]);
            if (mode == 8)
                d[c] = uint8_t(d[c] + (x - d[c]) * opacity / 256); // towards zero
            else
                d[c] = towards(d[c], x, opacity);
        }
        return;
    case Template::T3:
    case Template::T4: {
        bool full = t == Template::T3;
        if (mode == 0) {
            int w = full ? sa : opacity * sa / 256;
            for (int c = 0; c < 4; ++c) {
                // Paired pixels mix all four bytes with weights 256 − w and w + 1, so w = 255
                // gives s and w = 0 gives d. The lone last pixel keeps its fourth byte.
                if (!last_unpaired)
                    d[c] = uint8_t((d[c] * (256 - w) + s[c] * (w + 1)) / 256);
                else if (c == 3)
                    break;
                else if (full)
                    d[c] = towards(d[c], s[c], w + 1);
                else
                    d[c] = uint8_t(d[c] * (256 - w) / 256 + (w + 1) * s[c] / 256);
            }
            return;
        }
        // Other modes change three bytes. At opacity 256 and sa 255 the weight is 256, which gives
        // the whole blend.
        int w = full ? sa + 1 : (opacity * sa + opacity) / 256;
        for (int c = 0; c < 3; ++c) d[c] = towards(d[c], blend(mode, s[c], d[c]), w);
        return;
    }
    case Template::T5:
        // A weight of 0 or 1 leaves the pixel unchanged.
        if (weight <= 1) return;
        for (int c = 0; c < 3; ++c) {
            // Floors from the other side: d = 10, s = 0, w = 100 gives 10 − 3 = 7, where towards
            // would give 6.
            if (mode == 0 && opacity == 256)
                d[c] = uint8_t(d[c] - floor_div((d[c] - s[c]) * weight, 256));
            else
                d[c] = towards(d[c], blend(mode, s[c], d[c]), weight);
        }
        return;
    case Template::T6:
        if (weight <= 1) return;
        // The weight takes sa as a second factor over 65536, so 256 × 256 gives the whole blend.
        for (int c = 0; c < 3; ++c)
            d[c] =
                towards(d[c], blend(mode, s[c], d[c]), weight * (mode == 0 ? sa : sa + 1), 65536);
        return;
    }
}

} // namespace qelmar::graphics::reference
