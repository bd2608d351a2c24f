#include "graphics/scalers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelmar::graphics {
namespace {

uint32_t pixel_at(const uint8_t* row, int x) {
    uint32_t p;
    std::memcpy(&p, row + size_t(x) * 4, 4);
    return p;
}

// Where a destination column (or row) samples: the source pixel and the weights of it and of the
// next one, which add up to 256 (the next one weighs 0 beyond the picture's last pixel); both
// weights 0 when the source pixel lies outside the picture, which makes the sample 0.
struct Sample {
    int index = 0;
    uint16_t near = 0, far = 0;
    bool inside() const { return near + far != 0; }
};

std::vector<Sample> bilinear_samples(int64_t first, int64_t last, int64_t fine_size, int count,
                                     int size, const Sharpening* sharpening) {
    std::vector<Sample> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int64_t position = bilinear_position(first, last, fine_size, i);
        const int64_t index = position >> 8;
        if (index < 0 || index >= size) continue;
        const uint32_t f = uint32_t(position & 255);
        const uint16_t far = index + 1 < size ? (sharpening ? (*sharpening)[f] : uint16_t(f)) : 0;
        samples[size_t(i)] = {int(index), uint16_t(256 - far), far};
    }
    return samples;
}

// One source row blended horizontally into a destination row: p0 × near + p1 × far >> 8 on each
// of the four bytes. The neighbour of the last pixel is read but weighs nothing; the spare bytes
// behind a layer buffer's last row keep that read inside the buffer.
void blend_horizontally(const uint8_t* source, const std::vector<Sample>& columns, uint8_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The two pixels' bytes interleaved (b0 b1 g0 g1 ...) as 16-bit lanes, multiplied pairwise by
    // (near, far) and summed.
    auto blend = [&](const Sample& c) {
        __m128i pair =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + size_t(c.index) * 4));
        pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(pair, _mm_srli_si128(pair, 4)), zero);
        const __m128i weights = _mm_set1_epi32(int(c.near | uint32_t(c.far) << 16));
        return _mm_srli_epi32(_mm_madd_epi16(pair, weights), 8);
    };
    for (; i + 2 <= columns.size(); i += 2) {
        const __m128i two = _mm_packs_epi32(blend(columns[i]), blend(columns[i + 1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(two, two));
    }
#endif
    for (; i < columns.size(); ++i) {
        const Sample& c = columns[i];
        const uint8_t* p = source + size_t(c.index) * 4;
        for (size_t k = 0; k < 4; ++k)
            out[i * 4 + k] = uint8_t((p[k] * c.near + p[k + 4] * c.far) >> 8);
    }
}

// (top × (256 − f) + bottom × f) >> 8 on every byte; the products and their sum fit in 16 bits.
void blend_vertically(const uint8_t* top, const uint8_t* bottom, uint32_t f, uint8_t* out,
                      size_t bytes) {
    const uint32_t g = 256 - f;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), wt = _mm_set1_epi16(short(g)),
                  wb = _mm_set1_epi16(short(f));
    auto half = [&](__m128i t, __m128i b) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, wt), _mm_mullo_epi16(b, wb)), 8);
    };
    for (; k + 16 <= bytes; k += 16) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k));
        const __m128i low = half(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = half(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
    }
#endif
    for (; k < bytes; ++k) out[k] = uint8_t((top[k] * g + bottom[k] * f) >> 8);
}

// The two horizontally blended source rows a destination row needs, kept while the next
// destination rows need them too (an enlargement reads each source row several times).
class BlendedRows {
  public:
    BlendedRows(const Surface& source, const std::vector<Sample>& columns)
        : source_(source), columns_(columns) {
        for (Row& r : rows_) r.bytes.resize(columns.size() * 4);
    }
    // Source row `index` blended, computed unless one of the two kept rows holds it; the kept row
    // `keep` is not replaced.
    const uint8_t* get(int index, int keep) {
        for (Row& r : rows_)
            if (r.index == index) return r.bytes.data();
        Row& r = rows_[rows_[0].index == keep ? 1 : 0];
        r.index = index;
        blend_horizontally(source_.row(index), columns_, r.bytes.data());
        return r.bytes.data();
    }

  private:
    struct Row {
        int index = -1;
        std::vector<uint8_t> bytes;
    };
    const Surface& source_;
    const std::vector<Sample>& columns_;
    Row rows_[2];
};

} // namespace

int64_t bilinear_position(int64_t first, int64_t last, int64_t fine_size, int i) {
    const int64_t span = fine_size - 100 > 0 ? fine_size - 100 : 100;
    return first * 256 / 100 + int64_t(i) * 256 * (last - first) / span;
}

Sharpening make_sharpening() {
    Sharpening t{};
    for (int f = 0; f < 256; ++f)
        t[size_t(f)] = uint8_t(std::clamp(int((f - 128) * 1.25 + 128), 0, 255));
    return t;
}

void scale_nearest(const Surface& source, int x0, int y0, int sw, int sh, const Surface& dest,
                   RowJobs* jobs) {
    const int w = dest.width, h = dest.height;
    if (dest.empty() || sw < 1 || sh < 1) return;
    const int64_t column_step = (int64_t(sw) << 16) / w, row_step = (int64_t(sh) << 16) / h;
    std::vector<int> columns(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
    for (int i = 0; i < w; ++i) columns[size_t(i)] = x0 + int((i * column_step) >> 16);
    for (int j = 0; j < h; ++j) rows[size_t(j)] = y0 + int((j * row_step) >> 16);
    auto inside = [](int v, int size) { return v >= 0 && v < size; };
    // The sources grow with the destination: the visible rows and columns are one run each.
    int first_row = 0, end_row = h;
    while (first_row < h && !inside(rows[size_t(first_row)], source.height)) ++first_row;
    while (end_row > first_row && !inside(rows[size_t(end_row - 1)], source.height)) --end_row;
    for (int j = 0; j < h; ++j)
        if (j < first_row || j >= end_row) std::memset(dest.row(j), 0, size_t(w) * 4);

    run_rows(jobs, first_row, end_row, w, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            const uint8_t* in = source.row(rows[size_t(j)]);
            uint8_t* out = dest.row(j);
            for (int i = 0; i < w; ++i) {
                int x = columns[size_t(i)];
                uint32_t p = inside(x, source.width) ? pixel_at(in, x) : 0;
                std::memcpy(out + size_t(i) * 4, &p, 4);
            }
        }
    });
}

void scale_bilinear(const Surface& source, const FineRect& rect, int64_t fine_width,
                    int64_t fine_height, const Surface& dest, const Sharpening& sharpening,
                    bool sharpen_vertical, RowJobs* jobs) {
    if (dest.empty() || source.empty()) return;
    const auto columns =
        bilinear_samples(rect.left, rect.right, fine_width, dest.width, source.width, &sharpening);
    const auto rows = bilinear_samples(rect.top, rect.bottom, fine_height, dest.height,
                                       source.height, sharpen_vertical ? &sharpening : nullptr);
    const size_t bytes = size_t(dest.width) * 4;
    run_rows(jobs, 0, dest.height, dest.width, [&](int begin, int end) {
        BlendedRows blended(source, columns);
        for (int j = begin; j < end; ++j) {
            const Sample r = rows[size_t(j)];
            uint8_t* out = dest.row(j);
            if (!r.inside()) {
                std::memset(out, 0, bytes);
            } else if (r.far == 0) {
                std::memcpy(out, blended.get(r.index, -1), bytes);
            } else {
                const uint8_t* top = blended.get(r.index, r.index + 1);
                blend_vertically(top, blended.get(r.index + 1, r.index), r.far, out, bytes);
            }
        }
    });
}

void scale_bilinear(const Surface& source, const Surface& dest, const Sharpening& sharpening,
                    bool sharpen_vertical, RowJobs* jobs) {
    if (source.empty()) return;
    const FineRect whole{0, 0, int64_t(source.width - 1) * 100, int64_t(source.height - 1) * 100};
    scale_bilinear(source, whole, int64_t(dest.width) * 100, int64_t(dest.height) * 100, dest,
                   sharpening, sharpen_vertical, jobs);
}

void scale_whole(const Surface& source, int k, const Surface& dest, RowJobs* jobs) {
    if (k < 1 || source.empty() || dest.width != source.width * k ||
        dest.height != source.height * k)
        return;
    run_rows(jobs, 0, source.height, dest.width * k, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint32_t* in = source.row32(y);
            uint8_t* first = dest.row(y * k);
            auto* out = reinterpret_cast<uint32_t*>(first);
            for (int x = 0; x < source.width; ++x)
                for (int i = 0; i < k; ++i) *out++ = in[x];
            for (int i = 1; i < k; ++i)
                std::memcpy(dest.row(y * k + i), first, size_t(dest.width) * 4);
        }
    });
}

} // namespace qelmar::graphics
