#include "graphics/text/glyph_drawing.h"

#include <algorithm>

namespace qelmar::text {
namespace {

constexpr std::array<uint16_t, 256> make_coverage_table() {
    std::array<uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int left = 0, right = 0;
        for (int bit = 0; bit < 4; ++bit) {
            if (!(b >> (bit + 4) & 1)) ++left;
            if (!(b >> bit & 1)) ++right;
        }
        table[size_t(b)] = uint16_t(right + 256 * left);
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCoverage = make_coverage_table();

// The widest output area drawn, and a row of paper that cell rows below the cell read as.
constexpr int kMaxColumns = 1024;
constexpr std::array<uint8_t, kMaxColumns / 2 + 1> kPaperRow = [] {
    std::array<uint8_t, kMaxColumns / 2 + 1> row{};
    row.fill(0xFF);
    return row;
}();

// Alpha of c ink samples out of 16.
constexpr std::array<uint8_t, 17> kAlpha = [] {
    std::array<uint8_t, 17> alpha{};
    for (int c = 0; c <= 16; ++c) alpha[size_t(c)] = uint8_t(std::min(255, 18 * c));
    return alpha;
}();

int channel(uint32_t colour, int shift) {
    return int(colour >> shift & 0xFF);
}

// c0 + (c1 - c0) × i / (n - 1) per channel, the division truncating; an edge of one pixel keeps c0.
uint32_t mix(uint32_t c0, uint32_t c1, int i, int n) {
    if (n <= 1 || c0 == c1) return c0;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = channel(c0, shift), b = channel(c1, shift);
        out |= uint32_t(a + (b - a) * i / (n - 1)) << shift;
    }
    return out;
}

struct Corners {
    uint32_t tl, tr, bl, br;
};

Corners corners(const GlyphLook& look) {
    uint32_t a = look.colour1 & 0xFFFFFF;
    uint32_t b = look.colour2 == -1 ? a : uint32_t(look.colour2) & 0xFFFFFF;
    uint32_t m = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int ca = channel(a, shift), cb = channel(b, shift);
        m |= uint32_t(ca + (cb - ca) / 2) << shift;
    }
    switch (look.gradient) {
    case 1:
        return {a, a, b, b};
    case 2:
        return {b, b, a, a};
    case 3:
        return {a, b, a, b};
    case 4:
        return {b, a, b, a};
    case 5:
        return {a, m, m, b};
    case 6:
        return {m, a, b, m};
    case 7:
        return {b, m, m, a};
    case 8:
        return {m, b, a, m};
    default:
        return {a, a, a, a};
    }
}

// The gradient colour at column j of row u, in the glyph's own (upright) coordinates, so the
// corners turn with the glyph.
class Gradient {
  public:
    Gradient(const GlyphLook& look, int columns, int rows)
        : corners_(corners(look)), columns_(columns), rows_(rows) {}
    void start_row(int u) {
        left_ = mix(corners_.tl, corners_.bl, u, rows_);
        right_ = mix(corners_.tr, corners_.br, u, rows_);
    }
    uint32_t at(int j) const { return mix(left_, right_, j, columns_); }

  private:
    Corners corners_;
    int columns_, rows_;
    uint32_t left_ = 0, right_ = 0;
};

// Background 1: the glyph's colour with alpha a laid over the pixel.
uint32_t lay_over(uint32_t pixel, uint32_t colour, int alpha) {
    int dest_alpha = int(pixel >> 24);
    int new_alpha = alpha + dest_alpha - (alpha + 1) * dest_alpha / 256;
    uint32_t out = uint32_t(new_alpha) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        int d = channel(pixel, shift);
        out |= uint32_t(d + (alpha + 1) * (channel(colour, shift) - d) / (new_alpha + 1)) << shift;
    }
    return out;
}

uint32_t& pixel_at(uint8_t* p) {
    return *reinterpret_cast<uint32_t*>(p);
}

} // namespace

const std::array<uint16_t, 256>& coverage_table() {
    return kCoverage;
}

TextRect draw_glyph(const Surface& picture, const platform::BitCell& cell, const GlyphLook& look,
                    int x, int y) {
    const int columns = look.size, rows = look.line_height;
    if (columns <= 0 || rows <= 0 || picture.empty()) return {};
    const int q = 100 * rows / columns;
    if (q == 0) return {}; // the row mapping would divide by zero
    const bool turned = look.direction == 1 || look.direction == 3;
    const TextRect area{x, y, turned ? rows : columns, turned ? columns : rows};
    if (x < 0 || y < 0 || area.width > picture.width - x || area.height > picture.height - y)
        return {};
    if (columns > kMaxColumns || (look.smooth ? 4 * columns : columns) > cell.width) return {};

    // Where output pixel (i, u) of the upright glyph lands: base + i × step_i + u × step_u.
    const ptrdiff_t px = 4, line = picture.stride;
    uint8_t* base = picture.at(x, y);
    ptrdiff_t step_i = px, step_u = line;
    switch (look.direction) {
    case 1:
        base = picture.at(x + rows - 1, y);
        step_i = line, step_u = -px;
        break;
    case 2:
        base = picture.at(x + columns - 1, y + rows - 1);
        step_i = -px, step_u = -line;
        break;
    case 3:
        base = picture.at(x, y + columns - 1);
        step_i = -line, step_u = px;
        break;
    default:
        break;
    }

    // A page is far larger than the caches: fetch the area's rows all at once, not one by one.
    for (int r = 0; r < area.height; ++r)
        for (int c = 0; c < area.width; c += 16) __builtin_prefetch(picture.at(x + c, y + r), 1);

    auto cell_row = [&](int r) {
        return r < cell.height ? cell.bits + ptrdiff_t(r) * cell.stride : kPaperRow.data();
    };
    Gradient gradient(look, columns, rows);
    std::array<uint8_t, kMaxColumns> alpha;
    for (int u = 0; u < rows; ++u) {
        // The alpha of each output pixel of the row: coverage of 4 × 4 samples, or 1-bit ink.
        if (look.smooth) {
            const int top = 400 * u / q;
            const uint8_t* r0 = cell_row(top);
            const uint8_t* r1 = cell_row(top + 1);
            const uint8_t* r2 = cell_row(top + 2);
            const uint8_t* r3 = cell_row(top + 3);
            for (int i = 0; i < columns; i += 2) {
                const int b = i >> 1;
                const unsigned sum =
                    kCoverage[r0[b]] + kCoverage[r1[b]] + kCoverage[r2[b]] + kCoverage[r3[b]];
                alpha[size_t(i)] = kAlpha[sum >> 8];
                alpha[size_t(i) + 1] = kAlpha[sum & 0xFF];
            }
        } else {
            const uint8_t* row = cell_row(100 * u / q);
            for (int i = 0; i < columns; ++i)
                alpha[size_t(i)] = row[i >> 3] >> (7 - (i & 7)) & 1 ? 0 : 255;
        }

        gradient.start_row(u);
        uint8_t* out = base + u * step_u;
        for (int i = 0; i < columns; ++i) {
            uint32_t& p = pixel_at(out + i * step_i);
            const int a = alpha[size_t(i)];
            if (look.smooth) {
                p = look.over ? lay_over(p, gradient.at(i), a)
                              : (uint32_t(a) << 24) + gradient.at(i);
            } else if (a) {
                p = 0xFF000000u + gradient.at(i);
            } else if (!look.over) {
                p = 0xFF000000u;
            }
        }
    }
    return area;
}

OutlinePasses outline_passes(int x, int y, int outline) {
    OutlinePasses passes;
    auto add = [&](int px, int py) { passes.at[size_t(passes.count++)] = {px, py}; };
    const int h = outline;
    if (h <= 0) {
        add(x, y);
    } else if (h <= 10) {
        for (int dy : {-h, 0, h})
            for (int dx : {h, 0, -h}) add(x + dx, y + dy);
    } else {
        add(x + h - 10, y);
        add(x, y + h - 10);
        add(x + h - 10, y + h - 10);
    }
    return passes;
}

} // namespace qelmar::text
