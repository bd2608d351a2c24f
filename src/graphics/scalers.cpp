#include "graphics/scalers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qelmar::graphics {
namespace {

uint32_t pixel_at(const uint8_t* row, int x) {
    uint32_t p;
    std::memcpy(&p, row + size_t(x) * 4, 4);
    return p;
}

// Where a destination column (or row) samples: the source pixel and the weight towards the next
// one, 0 to 255 (0 when the next one lies beyond the picture); nothing when the source pixel lies
// outside the picture.
struct Sample {
    int index = 0;
    uint32_t weight = 0;
    bool inside = false;
};

std::vector<Sample> bilinear_samples(int64_t first, int64_t last, int64_t fine_size, int count,
                                     int size, const Sharpening* sharpening) {
    std::vector<Sample> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int64_t position = bilinear_position(first, last, fine_size, i);
        const int64_t index = position >> 8;
        if (index < 0 || index >= size) continue;
        const uint32_t f = uint32_t(position & 255);
        const uint32_t weight = sharpening ? (*sharpening)[f] : f;
        samples[size_t(i)] = {int(index), index + 1 < size ? weight : 0, true};
    }
    return samples;
}

// One source row blended horizontally into a destination row: (p0 × (256 − f) + p1 × f) >> 8 on
// each of the four bytes. The neighbour of the last pixel is read but weighs nothing; the spare
// bytes behind a layer buffer's last row keep that read inside the buffer.
void blend_horizontally(const uint8_t* source, const std::vector<Sample>& columns, uint8_t* out) {
    for (const Sample& c : columns) {
        if (!c.inside) {
            std::memset(out, 0, 4);
        } else {
            const uint8_t* p = source + size_t(c.index) * 4;
            const uint32_t f = c.weight, g = 256 - f;
            for (int k = 0; k < 4; ++k) out[k] = uint8_t((p[k] * g + p[k + 4] * f) >> 8);
        }
        out += 4;
    }
}

void blend_vertically(const uint8_t* top, const uint8_t* bottom, uint32_t f, uint8_t* out,
                      size_t bytes) {
    const uint32_t g = 256 - f;
    for (size_t k = 0; k < bytes; ++k) out[k] = uint8_t((top[k] * g + bottom[k] * f) >> 8);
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
    const auto columns = bilinear_samples(rect.left, rect.right, fine_width, dest.width,
                                          source.width, &sharpening);
    const auto rows = bilinear_samples(rect.top, rect.bottom, fine_height, dest.height,
                                       source.height, sharpen_vertical ? &sharpening : nullptr);
    const size_t bytes = size_t(dest.width) * 4;
    run_rows(jobs, 0, dest.height, dest.width, [&](int begin, int end) {
        BlendedRows blended(source, columns);
        for (int j = begin; j < end; ++j) {
            const Sample r = rows[size_t(j)];
            uint8_t* out = dest.row(j);
            if (!r.inside) {
                std::memset(out, 0, bytes);
            } else if (r.weight == 0) {
                std::memcpy(out, blended.get(r.index, -1), bytes);
            } else {
                const uint8_t* top = blended.get(r.index, r.index + 1);
                blend_vertically(top, blended.get(r.index + 1, r.index), r.weight, out, bytes);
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

} // namespace qelmar::graphics
