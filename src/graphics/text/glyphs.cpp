/*
 * Renders one Shift-JIS character into a style slot's 1-bit cell, measures it, and draws it into a
 * target layer. render rebuilds a slot's font and cell only when size, line height, font,
 * smoothing or boldness change, resets the cell to paper (1 bits) and draws the glyph. It then
 * returns an advance and height, either fixed by the pitch flag or measured from the ink that
 * find_ink locates. draw_character calls render once, then draw_glyph once per outline pass from
 * that same cell.
 */
#include "graphics/text/glyphs.h"

#include <algorithm>
#include <bit>

#include "common/sjis.h"

namespace qelmar::text {
namespace {

// The rightmost ink column and the top-most ink row of a cell; a cell without ink gives column 0
// and the row below the cell, so that it measures as the bare four-pixel margin.
struct Ink {
    int right = 0, top = 0;
};

Ink find_ink(const platform::BitCell& cell) {
    Ink ink{0, cell.height};
    const int bytes = (cell.width + 7) / 8;
    for (int y = 0; y < cell.height; ++y) {
        const uint8_t* row = cell.bits + ptrdiff_t(y) * cell.stride;
        // Only bytes at or right of the rightmost ink found so far can move it.
        for (int b = bytes - 1; b >= ink.right / 8; --b) {
            const unsigned ink_bits = uint8_t(~row[b]);
            if (!ink_bits) continue;
            // Before any ink is found ink.right is 0, so every byte of a row is scanned until the
            // first inked row, which becomes top.
            if (ink.top == cell.height) ink.top = y;
            // Ink is a 0 bit and a byte's most significant bit is its leftmost pixel, so the
            // lowest set bit of the inverted byte is its rightmost ink, at b × 8 + 7 −
            // countr_zero.
            ink.right = std::max(ink.right, b * 8 + 7 - std::countr_zero(ink_bits));
            break;
        }
    }
    return ink;
}

} // namespace

char16_t glyph_code(std::string_view character) {
    if (character.empty()) return 0;
    const auto& table = SjisTable::get();
    if (sjis_char_len(character, 0) == 2)
        return table.pair(uint8_t(character[0]), uint8_t(character[1]));
    return table.single(uint8_t(character[0]));
}

platform::BitCell Glyphs::cell(int slot) {
    Slot& s = slots_[size_t(slot)];
    return {s.bits.data(), s.side, s.side, s.side / 8};
}

GlyphResult Glyphs::render(int slot_number, std::string_view character, const TextStyle& style) {
    Slot& slot = slots_[size_t(slot_number)];
    const bool smooth = style.smooth_glyphs();
    const Key key{style.size, style.line_height, style.font, smooth, style.bold != 0};
    // The key is dropped first and set again only once a font was made, so a failed font leaves
    // the slot unkeyed and the next call retries.
    if (slot.key != key) {
        slot.key.reset();
        slot.font = fonts_.make_font(smooth ? 4 * style.size : style.size, key.bold);
        slot.side = cell_side(style.size);
        // One bit per pixel: size 20 gives a side of 4 × 20 / 32 × 32 + 64 = 128 and 128 × 128 / 8
        // = 2048 bytes.
        slot.bits.assign(size_t(slot.side) * size_t(slot.side) / 8, 0xFF);
        if (!slot.font) return {0, 0, 102040};
        slot.key = key;
    }
    // Reset on every call so the new character starts on a blank cell, not over the previous one.
    std::fill(slot.bits.begin(), slot.bits.end(), uint8_t(0xFF));
    const platform::BitCell bits = cell(slot_number);
    slot.font->draw(glyph_code(character), bits);

    const bool double_byte = !character.empty() && sjis_char_len(character, 0) == 2;
    // Without pitch flag 1 the advance is fixed: a full size for a double-byte character, half of
    // it for a single-byte one.
    if (styles_.pitch_flag(style) != 1)
        return {double_byte ? style.size : style.size / 2, style.line_height, 0};
    const Ink ink = find_ink(bits);
    const int k = smooth ? 4 : 1;
    // Cell pixels back to output pixels plus the margin: smooth at size 20, ink reaching column 55
    // gives 55 / 4 + 4 = 17; both values are capped by the size and line height.
    return {std::min(style.size, ink.right / k + 4),
            std::min(style.line_height, (slot.side - ink.top) / k + 4), 0};
}

GlyphResult Glyphs::draw_character(int slot, std::string_view character, const TextStyle& style,
                                   int outline, int x, int y, TextTarget& target) {
    const GlyphResult glyph = render(slot, character, style);
    // A font failure returns before set_alpha, leaving the target untouched.
    if (glyph.report) return glyph;
    target.set_alpha();
    const GlyphLook look{
        style.size,     style.line_height, style.colour1,         int32_t(style.colour2),
        style.gradient, style.direction,   style.smooth_glyphs(), style.background == 1};
    const Surface picture = target.picture();
    const OutlinePasses passes = outline_passes(x, y, outline);
    // Each pass draws the same cell; only passes whose area lay wholly inside the picture mark a
    // change.
    for (int p = 0; p < passes.count; ++p) {
        const TextRect area =
            draw_glyph(picture, cell(slot), look, passes.at[size_t(p)][0], passes.at[size_t(p)][1]);
        if (!area.empty()) target.mark_changed(area);
    }
    return glyph;
}

} // namespace qelmar::text
