#include "graphics/operations/scaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/numbers.h"
#include "graphics/layer_buffer.h"

namespace qelmar::graphics {
namespace {

uint8_t clamp_byte(int64_t v) {
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

// ---- Bicubic ----

// The kernel at x = i / 256 for i = 0 … 512, scaled by 256 and truncated.
std::array<int32_t, 513> bicubic_kernel() {
    std::array<int32_t, 513> k{};
    for (int i = 0; i <= 512; ++i) {
        const double x = i / 256.0;
        const double v = x <= 1 ? 1 - 2 * x * x + x * x * x : 4 - 8 * x + 5 * x * x - x * x * x;
        k[size_t(i)] = int32_t(v * 256);
    }
    return k;
}

// The four taps of one destination column or row: source indices (repeating the edge pixels
// beyond the picture) and weights; nothing when the sampled pixel lies outside the picture.
struct CubicTaps {
    std::array<int, 4> index{};
    std::array<int32_t, 4> weight{};
    bool inside = false;
};

std::vector<CubicTaps> cubic_taps(int64_t first, int64_t last, int64_t fine_size, int count,
                                  int size, const std::array<int32_t, 513>& kernel) {
    std::vector<CubicTaps> taps(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int64_t position = bilinear_position(first, last, fine_size, i);
        const int64_t at = position >> 8;
        if (at < 0 || at >= size) continue;
        const int f = int(position & 255);
        CubicTaps& t = taps[size_t(i)];
        t.inside = true;
        t.weight = {kernel[size_t(256 + f)], kernel[size_t(f)], kernel[size_t(256 - f)],
                    kernel[size_t(512 - f)]};
        for (int k = 0; k < 4; ++k) t.index[size_t(k)] = int(std::clamp<int64_t>(at - 1 + k, 0, size - 1));
    }
    return taps;
}

// ---- Supersampled bilinear ----

// One sub-sample position: the source pixel and the 8-bit weight towards the next one (0 beyond
// the picture's last pixel); nothing outside the picture.
struct SubSample {
    int index = 0;
    uint32_t weight = 0;
    bool inside = false;
};

// The two sub-samples of every destination pixel in one direction: sub-sample k sits at
// (a + 256 k) × span / (2 × target − 100) + b in 1/256 pixel from the rectangle's first whole
// pixel, where the rectangle's fraction f goes into a when the rectangle is wider than the target
// and into b otherwise.
std::vector<SubSample> sub_samples(int64_t first, int64_t last, int count, int size,
                                   const Sharpening* sharpening) {
    const int64_t base = floor_div(first, 100);
    const int64_t fraction = (first - base * 100) * 256 / 100;
    const int64_t span = last - first, target = int64_t(count) * 100;
    const int64_t divisor = 2 * target - 100 != 0 ? 2 * target - 100 : 100;
    const int64_t a = target < span ? fraction : 0, b = target < span ? 0 : fraction;
    std::vector<SubSample> samples(size_t(count) * 2);
    for (size_t k = 0; k < samples.size(); ++k) {
        const int64_t position = (a + 256 * int64_t(k)) * span / divisor + b;
        const int64_t index = base + (position >> 8);
        if (index < 0 || index >= size) continue;
        const uint32_t t = uint32_t(position & 255);
        const uint32_t weight = sharpening ? (*sharpening)[t] : t;
        samples[k] = {int(index), index + 1 < size ? weight : 0, true};
    }
    return samples;
}

uint32_t load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// (p0 × (256 − t) + p1 × t) >> 8 on each byte.
uint32_t mix(uint32_t p0, uint32_t p1, uint32_t t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((p0 >> shift) & 0xFF) * (256 - t) + ((p1 >> shift) & 0xFF) * t) >> 8) << shift;
    return out;
}

// (a + b + 1) >> 1 on each byte.
uint32_t average(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + 1) >> 1) << shift;
    return out;
}

uint32_t bilinear_sample(const Surface& source, const SubSample& column, const SubSample& row) {
    const uint8_t* top = source.at(column.index, row.index);
    const uint8_t* bottom = row.weight ? top + source.stride : top;
    const int next = column.weight ? 4 : 0;
    return mix(mix(load(top), load(top + next), column.weight),
               mix(load(bottom), load(bottom + next), column.weight), row.weight);
}

// ---- Lanczos ----

constexpr double kLanczosPi = 3.1415927;

double sinc(double x) {
    return x == 0 ? 1 : std::sin(kLanczosPi * x) / (kLanczosPi * x);
}

double lanczos(double x) {
    return std::abs(x) < 2 ? sinc(x) * sinc(x / 2) : 0;
}

// The source pixels one destination pixel of a direction is made of, with their weights.
struct LanczosTaps {
    int first = 0;                // the first tap's source index
    std::vector<int32_t> weights; // of the taps first, first + 1, ...
    int64_t sum = 0;
    int nearest = 0; // taken when the weights sum to 0
};

// The scale of a direction: (target − 1) / (source − 1); the target size for a single source
// pixel; 1 / source for a single target pixel, where that ratio would be 0.
double lanczos_scale(int source, int target) {
    if (source == 1) return target;
    if (target == 1) return 1.0 / source;
    return double(target - 1) / (source - 1);
}

// For target index j at m = j / s: the taps within 2 / s of m, weighted by
// trunc(L((m − t) × s) × s × 65536). An enlargement takes s as 1 in the weights and the reach:
// with s > 1 the scaled kernel would put every tap between two source pixels on its zeros.
LanczosTaps lanczos_taps(int source, double s, int j) {
    const double ks = std::min(s, 1.0), reach = 2 / ks, m = j / s;
    LanczosTaps t;
    const int64_t lo = std::max<int64_t>(0, int64_t(std::floor(m - reach)));
    const int64_t hi = std::min<int64_t>(source - 1, int64_t(std::ceil(m + reach)));
    t.first = int(lo);
    for (int64_t i = lo; i <= hi; ++i) {
        t.weights.push_back(int32_t(lanczos((m - double(i)) * ks) * ks * 65536));
        t.sum += t.weights.back();
    }
    t.nearest = int(std::clamp<int64_t>(std::llround(m), 0, source - 1));
    return t;
}

// One destination byte from the bytes at `p`, `step` bytes apart from tap to tap.
uint8_t lanczos_byte(const LanczosTaps& t, const uint8_t* p, ptrdiff_t step) {
    if (t.sum == 0) return p[(t.nearest - t.first) * step];
    int64_t total = 0;
    for (size_t i = 0; i < t.weights.size(); ++i)
        total += int64_t(t.weights[i]) * p[ptrdiff_t(i) * step];
    return clamp_byte(total / t.sum);
}

} // namespace

void scale_bicubic(const Surface& source, const FineRect& rect, int64_t fine_width,
                   int64_t fine_height, const Surface& dest, RowJobs* jobs) {
    if (dest.empty() || source.empty()) return;
    const auto kernel = bicubic_kernel();
    const auto columns =
        cubic_taps(rect.left, rect.right, fine_width, dest.width, source.width, kernel);
    const auto rows = cubic_taps(rect.top, rect.bottom, fine_height, dest.height, source.height, kernel);
    run_rows(jobs, 0, dest.height, dest.width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const CubicTaps& r = rows[size_t(y)];
            for (int x = 0; x < dest.width; ++x) {
                const CubicTaps& c = columns[size_t(x)];
                uint8_t* out = dest.at(x, y);
                for (int k = 0; k < 4; ++k) {
                    int64_t sum = 0;
                    for (size_t j = 0; j < 4 && r.inside && c.inside; ++j) {
                        const uint8_t* row = source.row(r.index[j]);
                        int64_t across = 0;
                        for (size_t i = 0; i < 4; ++i) across += c.weight[i] * row[c.index[i] * 4 + k];
                        sum += r.weight[j] * across;
                    }
                    out[k] = clamp_byte(sum >> 16);
                }
            }
        }
    });
}

void scale_supersampled(const Surface& source, const FineRect& rect, const Surface& dest,
                        const Sharpening& sharpening, RowJobs* jobs) {
    if (dest.empty() || source.empty()) return;
    const auto columns = sub_samples(rect.left, rect.right, dest.width, source.width, &sharpening);
    const auto rows = sub_samples(rect.top, rect.bottom, dest.height, source.height, nullptr);
    run_rows(jobs, 0, dest.height, dest.width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const SubSample &r0 = rows[size_t(2 * y)], &r1 = rows[size_t(2 * y + 1)];
            uint32_t* out = dest.row32(y);
            for (int x = 0; x < dest.width; ++x) {
                const SubSample &c0 = columns[size_t(2 * x)], &c1 = columns[size_t(2 * x + 1)];
                if (!r0.inside || !r1.inside || !c0.inside || !c1.inside) {
                    out[x] = 0;
                    continue;
                }
                const uint32_t left = average(bilinear_sample(source, c0, r0),
                                              bilinear_sample(source, c0, r1));
                const uint32_t right = average(bilinear_sample(source, c1, r0),
                                               bilinear_sample(source, c1, r1));
                out[x] = average(left, right);
            }
        }
    });
}

bool scale_lanczos(const Surface& source, const Surface& dest) {
    if (dest.empty() || source.empty()) return true;
    if (layer_buffer_bytes(dest.width, source.height) == 0) return false;
    const double across_scale = lanczos_scale(source.width, dest.width);
    std::vector<LanczosTaps> columns;
    for (int x = 0; x < dest.width; ++x)
        columns.push_back(lanczos_taps(source.width, across_scale, x));
    OwnedSurface across(dest.width, source.height);
    const Surface middle = across.view();
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < dest.width; ++x) {
            const LanczosTaps& t = columns[size_t(x)];
            for (int k = 0; k < 4; ++k)
                middle.at(x, y)[k] = lanczos_byte(t, source.at(t.first, y) + k, 4);
        }
    // The taps of one row at a time: a tall source would make a table of them all large.
    const double down_scale = lanczos_scale(source.height, dest.height);
    for (int y = 0; y < dest.height; ++y) {
        const LanczosTaps t = lanczos_taps(source.height, down_scale, y);
        for (int x = 0; x < dest.width; ++x)
            for (int k = 0; k < 4; ++k)
                dest.at(x, y)[k] = lanczos_byte(t, middle.at(x, t.first) + k, middle.stride);
    }
    return true;
}

} // namespace qelmar::graphics
