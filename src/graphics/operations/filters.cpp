/*
 * Pixel filters over 4-byte pixels, whose first three bytes are colour and whose fourth is alpha.
 * Per-pixel colour filters run through map_colours, which hands each lambda a copy of the input
 * pixel and puts the alpha back, so they may write into their own source. The box blurs keep
 * running sums along rows or down slices of columns and divide through a reciprocal table, with
 * run_rows splitting the work. The distortions compute a source position for each destination
 * pixel and sample it with clamped coordinates.
 */
#include "graphics/operations/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qelmar::graphics {
namespace {

constexpr int kColourBytes = 3;

// Writes the colour bytes of every pixel of `dest` from the same pixel of `source` (which may be
// the same picture) through `colour(in, out)`; the alpha byte is copied.
template <class Colour> void map_colours(const Surface& source, const Surface& dest, Colour colour) {
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = dest.row(y);
        for (int x = 0; x < source.width; ++x, in += 4, out += 4) {
            // The local copy lets `colour` write `out` while reading the original bytes when
            // source and dest are one picture.
            uint8_t pixel[4] = {in[0], in[1], in[2], in[3]};
            colour(pixel, out);
            out[3] = pixel[3];
        }
    }
}

uint8_t clamp_byte(int64_t v) {
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

// The largest k up to `k` for which c + ⌊k × (c − g) / 128⌋ stays within 0 … 255.
int saturation_within_bytes(int k, int c, int g) {
    // With c = 200 and g = 100 the bound is (128 × 56 − 1) / 100 = 71, and 200 + ⌊71 × 100 / 128⌋
    // = 255, while 72 would reach 256. Below grey the limit is reaching 0: c = 50 and g = 100
    // allow 128.
    if (c > g) return std::min(k, (128 * (256 - c) - 1) / (c - g));
    if (c < g) return std::min(k, 128 * c / (g - c));
    return k;
}

// ⌊sum / count⌋ as (sum × m) >> 40 with m = ⌈2^40 / count⌉, exact for the sums of a blur
// window (below 2^21) and counts up to 8192.
class Reciprocals {
  public:
    explicit Reciprocals(int largest) : m_(static_cast<size_t>(largest) + 1) {
        // Index 0 stays 0 and is never read, since every window holds at least one pixel. m[3] =
        // ⌈2^40 / 3⌉ = 366503875926, and (765 × m[3]) >> 40 = 255.
        for (size_t n = 1; n < m_.size(); ++n) m_[n] = ((uint64_t(1) << 40) + n - 1) / n;
    }
    uint64_t operator[](int count) const { return m_[size_t(count)]; }
    static uint8_t divide(uint32_t sum, uint64_t m) { return uint8_t((sum * m) >> 40); }

  private:
    std::vector<uint64_t> m_;
};

// The pixels within `radius` of i, the window cut to 0 … size − 1.
int window_count(int i, int radius, int size) {
    return std::min(i + radius, size - 1) - std::max(i - radius, 0) + 1;
}

// Restores the alpha bytes of `dest` from `source` where a blur averaged only the colours.
void copy_alpha(const Surface& source, const Surface& dest, int first_row, int end_row,
                int first_column, int end_column) {
    for (int y = first_row; y < end_row; ++y)
        for (int x = first_column; x < end_column; ++x) dest.at(x, y)[3] = source.at(x, y)[3];
}

void blur_rows(const Surface& source, const Surface& dest, int radius, bool with_alpha,
               RowJobs* jobs) {
    const int w = source.width;
    const Reciprocals reciprocal(std::min(2 * radius + 1, w));
    run_rows(jobs, 0, source.height, w, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* in = source.row(y);
            uint8_t* out = dest.row(y);
            uint32_t sum[4] = {};
            // Primes the sums with the window of x = 0: pixels 0 … radius, cut to the row.
            for (int x = 0; x <= std::min(radius, w - 1); ++x)
                for (int k = 0; k < 4; ++k) sum[k] += in[4 * x + k];
            for (int x = 0; x < w; ++x) {
                const uint64_t m = reciprocal[window_count(x, radius, w)];
                for (int k = 0; k < 4; ++k) out[4 * x + k] = Reciprocals::divide(sum[k], m);
                // After x is written, the pixel entering the window of x + 1 is added and the one
                // leaving it, x − radius, is taken out.
                if (x + radius + 1 < w)
                    for (int k = 0; k < 4; ++k) sum[k] += in[4 * (x + radius + 1) + k];
                if (x - radius >= 0)
                    for (int k = 0; k < 4; ++k) sum[k] -= in[4 * (x - radius) + k];
            }
        }
        // All four bytes were averaged, so without with_alpha the alpha of these rows is put back
        // from source.
        if (!with_alpha) copy_alpha(source, dest, begin, end, 0, w);
    });
}

// Column sums carried down the picture, in slices of columns.
void blur_columns(const Surface& source, const Surface& dest, int radius, bool with_alpha,
                  RowJobs* jobs) {
    const int h = source.height;
    const Reciprocals reciprocal(std::min(2 * radius + 1, h));
    run_rows(jobs, 0, source.width, h, [&](int begin, int end) {
        // This job's slice of columns, as byte offsets within each row; every byte of the slice
        // keeps its own running sum.
        const size_t first = size_t(begin) * 4, bytes = size_t(end - begin) * 4;
        std::vector<uint32_t> sums(bytes, 0);
        auto add = [&](int y, int sign) {
            const uint8_t* in = source.row(y) + first;
            // With sign −1 the negative product wraps on conversion to uint32_t, and the modular
            // addition then subtracts exactly.
            for (size_t k = 0; k < bytes; ++k) sums[k] += uint32_t(sign * in[k]);
        };
        for (int y = 0; y <= std::min(radius, h - 1); ++y) add(y, 1);
        for (int y = 0; y < h; ++y) {
            const uint64_t m = reciprocal[window_count(y, radius, h)];
            uint8_t* out = dest.row(y) + first;
            for (size_t k = 0; k < bytes; ++k) out[k] = Reciprocals::divide(sums[k], m);
            if (y + radius + 1 < h) add(y + radius + 1, 1);
            if (y - radius >= 0) add(y - radius, -1);
        }
        if (!with_alpha) copy_alpha(source, dest, 0, h, begin, end);
    });
}

// Permutation k: where each of the four pixels of a 2 × 2 block (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right) takes its colour from.
constexpr std::array<std::array<uint8_t, 4>, 24> kScatterPermutations = {{
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
}};

void scatter_block(const Surface& picture, int x, int y, int permutation) {
    uint8_t* pixels[4] = {picture.at(x, y), picture.at(x + 1, y), picture.at(x, y + 1),
                          picture.at(x + 1, y + 1)};
    uint8_t colours[4][kColourBytes];
    // The colours are copied out first, so every pixel receives a colour from before the shuffle;
    // alpha bytes stay in place.
    for (int i = 0; i < 4; ++i) std::memcpy(colours[i], pixels[i], kColourBytes);
    for (int i = 0; i < 4; ++i)
        std::memcpy(pixels[i], colours[kScatterPermutations[size_t(permutation)][size_t(i)]],
                    kColourBytes);
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// trunc(a × b) for an amplitude and a sine or cosine, kept within ±10^9: further than any
// picture reaches.
int truncated_product(double a, double b) {
    return int(std::clamp(a * b, -1e9, 1e9));
}

void copy_pixel(const Surface& source, int sx, int sy, uint8_t* out) {
    // Positions outside the picture take the nearest edge pixel.
    std::memcpy(out, source.at(std::clamp(sx, 0, source.width - 1),
                               std::clamp(sy, 0, source.height - 1)),
                4);
}

} // namespace

const std::vector<int>& SwirlDistances::of(int width, int height) {
    // Recomputed only when the size changes; otherwise the cached table is returned as it is.
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        distances_.assign(size_t(width) * size_t(height), 0);
        const int cx = width / 2, cy = height / 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double dx = x - cx, dy = y - cy;
                // The truncated distance from (width / 2, height / 2): in a 4 × 4 picture, pixel
                // (0, 0) gets ⌊√8⌋ = 2.
                distances_[size_t(y) * size_t(width) + size_t(x)] = int(std::sqrt(dx * dx + dy * dy));
            }
    }
    return distances_;
}

void brightness(const Surface& source, const Surface& dest, int value) {
    map_colours(source, dest, [&](const uint8_t* in, uint8_t* out) {
        // A value of 128 leaves colours unchanged; 200 adds 72 to each byte, clamped at 255.
        for (int k = 0; k < kColourBytes; ++k) out[k] = clamp_byte(in[k] + value - 128);
    });
}

void threshold(const Surface& picture, int value) {
    map_colours(picture, picture, [&](const uint8_t* in, uint8_t* out) {
        // Compares the sum of the colour bytes with 3 × value. For value 100, (90, 100, 120) sums
        // to 310 and turns white.
        const uint8_t c = in[0] + in[1] + in[2] >= 3 * value ? 255 : 0;
        std::memset(out, c, kColourBytes);
    });
}

void saturate(const Surface& source, const Surface& dest, int value) {
    map_colours(source, dest, [&](const uint8_t* in, uint8_t* out) {
        const int grey = (in[0] + in[1] + in[2]) / 3;
        // Below 128, each byte moves toward the grey mean by (128 − value) / 128 of the distance;
        // value 0 gives the grey itself.
        if (value < 128) {
            for (int k = 0; k < kColourBytes; ++k)
                out[k] = uint8_t(in[k] + (((grey - in[k]) * (128 - value)) >> 7));
            return;
        }
        // Above 128, one factor serves all three bytes: the largest with which no byte overflows,
        // so the stronger pushes never clip. A 0 byte below grey already limits the factor to 0,
        // so (200, 100, 0) comes back unchanged.
        int k_used = value - 128;
        for (int k = 0; k < kColourBytes; ++k)
            k_used = saturation_within_bytes(k_used, in[k], grey);
        for (int k = 0; k < kColourBytes; ++k)
            out[k] = uint8_t(in[k] + ((k_used * (in[k] - grey)) >> 7));
    });
}

void colour_levels(const Surface& source, const Surface& dest, uint32_t levels) {
    map_colours(source, dest, [&](const uint8_t* in, uint8_t* out) {
        for (int k = 0; k < kColourBytes; ++k) {
            // Byte k of `levels` drives colour byte k. Above 128 the byte moves toward 255, below
            // toward 0: v = 192 takes c = 100 to 100 + 155 × 64 / 128 = 177.
            const int v = int((levels >> (8 * k)) & 0xFF), c = in[k];
            if (v > 128)
                out[k] = uint8_t(c + (255 - c) * (v - 128) / 128);
            else
                out[k] = uint8_t(c - c * (128 - v) / 128);
        }
    });
}

void sepia(const Surface& source, const Surface& dest) {
    map_colours(source, dest, [](const uint8_t* in, uint8_t* out) {
        // The weights sum to 1024, and the extra factor 1024 puts y in units of 2^20. Each output
        // adds or subtracts its own offset before the shift, and only the side that could leave 0
        // … 255 is clamped.
        const int64_t y = (117 * in[0] + 601 * in[1] + 306 * in[2]) * int64_t(1024);
        out[0] = uint8_t(std::max<int64_t>(0, (y - 46347025) >> 20));
        out[1] = uint8_t(std::max<int64_t>(0, (y - 287585) >> 20));
        out[2] = uint8_t(std::min<int64_t>(255, (y + 18748416) >> 20));
    });
}

void invert(const Surface& source, const Surface& dest) {
    map_colours(source, dest, [](const uint8_t* in, uint8_t* out) {
        for (int k = 0; k < kColourBytes; ++k) out[k] = uint8_t(255 - in[k]);
    });
}

void flip(const Surface& source, const Surface& dest) {
    for (int y = 0; y < source.height; ++y)
        std::memcpy(dest.row(y), source.row(source.height - 1 - y), size_t(source.width) * 4);
}

void mirror(const Surface& source, const Surface& dest) {
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            std::memcpy(dest.at(x, y), source.at(source.width - 1 - x, y), 4);
}

void mosaic(const Surface& source, const Surface& dest, int block) {
    // The blocks of one direction: a boundary at size / 2 and every `block` pixels either side.
    auto starts = [&](int size) {
        std::vector<int> s{0};
        // With size 10 and block 4 the first step is at 5 % 4 = 1, giving boundaries 0, 1, 5, 9,
        // 10. The edge blocks are narrower, and size / 2 = 5 is a boundary.
        for (int at = (size / 2) % block; at < size; at += block)
            if (at > 0) s.push_back(at);
        s.push_back(size);
        return s;
    };
    const std::vector<int> columns = starts(source.width), rows = starts(source.height);
    for (size_t j = 0; j + 1 < rows.size(); ++j)
        for (size_t i = 0; i + 1 < columns.size(); ++i) {
            uint32_t sum[kColourBytes] = {};
            for (int y = rows[j]; y < rows[j + 1]; ++y)
                for (int x = columns[i]; x < columns[i + 1]; ++x)
                    for (int k = 0; k < kColourBytes; ++k) sum[k] += source.at(x, y)[k];
            // The pixel count of this block, for a truncating mean of each colour byte; every
            // pixel keeps its own alpha.
            const uint32_t count = uint32_t(rows[j + 1] - rows[j]) * uint32_t(columns[i + 1] - columns[i]);
            for (int y = rows[j]; y < rows[j + 1]; ++y)
                for (int x = columns[i]; x < columns[i + 1]; ++x) {
                    uint8_t* out = dest.at(x, y);
                    for (int k = 0; k < kColourBytes; ++k) out[k] = uint8_t(sum[k] / count);
                    out[3] = source.at(x, y)[3];
                }
        }
}

void box_blur(const Surface& source, const Surface& dest, int radius, BlurDirection direction,
              bool with_alpha, RowJobs* jobs) {
    if (source.empty()) return;
    switch (direction) {
    case BlurDirection::Horizontal:
        blur_rows(source, dest, radius, with_alpha, jobs);
        return;
    case BlurDirection::Vertical:
        blur_columns(source, dest, radius, with_alpha, jobs);
        return;
    case BlurDirection::Both: {
        // Rows blur into a temporary surface, and the columns of that result blur into dest.
        OwnedSurface rows(source.width, source.height);
        blur_rows(source, rows.view(), radius, with_alpha, jobs);
        blur_columns(rows.view(), dest, radius, with_alpha, jobs);
        return;
    }
    }
}

void shadow(const Surface& source, const Surface& dest, int radius, RowJobs* jobs) {
    // The alpha bytes blur the same whatever happens to the colours beside them.
    box_blur(source, dest, radius, BlurDirection::Both, true, jobs);
    // The colours are then zeroed, so the shadow is black and shaped by the blurred alpha.
    for (int y = 0; y < dest.height; ++y)
        for (int x = 0; x < dest.width; ++x) std::memset(dest.at(x, y), 0, kColourBytes);
}

void scatter(const Surface& picture, int passes, CrtRandom& random) {
    // Blocks start at even coordinates up to width − 2 and height − 2, so with an odd size the
    // last column or row never moves.
    const int last_x = picture.width - 2, last_y = picture.height - 2;
    for (int pass = 0; pass < passes; ++pass) {
        // Odd passes visit the blocks backwards; each block takes its permutation from the next
        // random value, modulo 24.
        if (pass % 2 == 0) {
            for (int y = 0; y <= last_y; y += 2)
                for (int x = 0; x <= last_x; x += 2) scatter_block(picture, x, y, random.next() % 24);
        } else {
            for (int y = last_y; y >= 0; y -= 2)
                for (int x = last_x; x >= 0; x -= 2) scatter_block(picture, x, y, random.next() % 24);
        }
    }
}

void wave(const Surface& source, const Surface& dest, int amplitude, int phase, bool rows,
          bool columns) {
    std::vector<int> across(size_t(source.height), 0), down(size_t(source.width), 0);
    // One degree per row: amplitude 10 and phase 0 shift row 90 by 10 × sin 90° = 10, so it reads
    // from x + 10.
    if (rows)
        for (int y = 0; y < source.height; ++y)
            across[size_t(y)] =
                truncated_product(double(amplitude), std::sin(radians(double(y) + phase)));
    if (columns)
        for (int x = 0; x < source.width; ++x)
            down[size_t(x)] =
                truncated_product(double(amplitude), std::cos(radians(double(x) + phase)));
    // Shifts stay within ±10^9, so the sums fit.
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            copy_pixel(source, x + across[size_t(y)], y + down[size_t(x)], dest.at(x, y));
}

void swirl(const Surface& source, const Surface& dest, int value, SwirlDistances& distances) {
    const int w = source.width, h = source.height, cx = w / 2, cy = h / 2;
    const int n = int((std::sqrt(double(w) * w + double(h) * h) + 1) / 2) + 1;
    const std::vector<int>& d = distances.of(w, h);
    const int farthest = *std::max_element(d.begin(), d.end());
    // The cosine and sine × 256 of the angle at each distance.
    std::vector<std::array<int64_t, 2>> turn(size_t(farthest) + 1);
    for (int i = 0; i <= farthest; ++i) {
        // value is in tenths of a degree. The centre turns by value / 10 degrees, and the angle
        // falls linearly to 0 at distance n, about half the diagonal.
        const double angle = radians(double(value) / 10 - i * double(value) / (10.0 * n));
        turn[size_t(i)] = {int64_t(256 * std::cos(angle)), int64_t(256 * std::sin(angle))};
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto [c, s] = turn[size_t(d[size_t(y) * size_t(w) + size_t(x)])];
            // A fixed-point rotation using the 256-scaled table. At an angle of 90° (c = 0, s =
            // 256), pixel (cx + 1, cy) reads from (cx, cy + 1).
            const int64_t sx = cx + (((cy - y) * s + (x - cx) * c) >> 8);
            const int64_t sy = cy + (((x - cx) * s + (y - cy) * c) >> 8);
            copy_pixel(source, int(sx), int(sy), dest.at(x, y));
        }
}

void fill(const Surface& picture, uint32_t pixel) {
    for (int y = 0; y < picture.height; ++y) std::fill_n(picture.row32(y), picture.width, pixel);
}

void set_alpha(const Surface& picture, uint8_t alpha) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.at(x, y)[3] = alpha;
}

} // namespace qelmar::graphics
