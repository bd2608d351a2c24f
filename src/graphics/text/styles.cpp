/*
 * Holds the per-slot text style values with their clamped ranges, and the set of eight style slots
 * over one font list. The TextStyles constructor gives every slot the same starting font. Later
 * font changes go only to the current slot. Font numbers from scripts are checked against the list
 * before use.
 */
#include "graphics/text/styles.h"

#include <algorithm>

#include "common/sjis.h"

namespace qelmar::text {

int64_t TextStyle::get(StyleValue value) const {
    switch (value) {
    case StyleValue::Smooth:
        return smooth;
    case StyleValue::Colour1:
        return colour1;
    case StyleValue::Colour2:
        // colour2 is stored unsigned, so a -1 set through set() is held as 0xFFFFFFFF; this cast
        // returns it as -1 again.
        return int32_t(colour2);
    case StyleValue::Gradient:
        return gradient;
    case StyleValue::Direction:
        return direction;
    case StyleValue::Background:
        return background;
    case StyleValue::Size:
        return size;
    case StyleValue::LineHeight:
        return line_height;
    case StyleValue::Bold:
        return bold;
    }
    // Reached only for a value outside the enumerators; it reads as 0.
    return 0;
}

void TextStyle::set(StyleValue value, int64_t v) {
    // Out-of-range values are pinned, not rejected: Gradient set to 12 stores 8, Colour2 set to -5
    // stores -1.
    auto clamped = [v](int64_t high, int64_t low = 0) { return std::clamp<int64_t>(v, low, high); };
    switch (value) {
    case StyleValue::Smooth:
        smooth = uint8_t(clamped(255));
        break;
    case StyleValue::Colour1:
        colour1 = uint32_t(clamped(0xFFFFFF));
        break;
    case StyleValue::Colour2:
        colour2 = uint32_t(clamped(0xFFFFFF, -1)); // -1: colour 1 alone
        break;
    case StyleValue::Gradient:
        gradient = uint8_t(clamped(8));
        break;
    case StyleValue::Direction:
        direction = uint8_t(clamped(8));
        break;
    case StyleValue::Background:
        background = uint8_t(clamped(1));
        break;
    case StyleValue::Size:
        size = int(clamped(256));
        break;
    case StyleValue::LineHeight:
        line_height = int(clamped(256));
        break;
    case StyleValue::Bold:
        bold = uint8_t(clamped(1));
        break;
    }
}

TextStyles::TextStyles(std::vector<platform::FontFamily> fonts, std::string_view glyph_family)
    : fonts_(std::move(fonts)) {
    auto index_of = [&](std::string_view name) {
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].name == name) return int(i);
        return -1;
    };
    int font = -1;
    // The first of these faces that the list holds wins; each literal is converted with
    // utf8_to_sjis before the exact comparison against list names.
    for (const char* usual :
         {"Microsoft YaHei", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"})
        if (font < 0) font = index_of(utf8_to_sjis(usual));
    if (font < 0) font = index_of(glyph_family);
    // With none of the usual faces or the glyph family present, the first entry is used; an empty
    // list leaves -1.
    if (font < 0 && !fonts_.empty()) font = 0;
    for (auto& slot : slots_) slot.font = font;
}

void TextStyles::select(int64_t slot) {
    current_ = int(std::clamp<int64_t>(slot, 0, kStyleSlots - 1));
}

int TextStyles::check_font_number(int64_t number) const {
    if (number < 1) return 101010;
    // Numbers 1 to the count map to indexes 0 to count − 1: with three fonts, 4 reports 101240 and
    // 0 reports 101010.
    if (uint64_t(number) > fonts_.size()) return 101240;
    return 0;
}

bool TextStyles::select_font(std::string_view name) {
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i].name == name) {
            current().font = int(i);
            return true;
        }
    }
    return false;
}

uint8_t TextStyles::pitch_flag(const TextStyle& style) const {
    // A font index outside the list, including -1, measures with pitch flag 1.
    if (style.font < 0 || size_t(style.font) >= fonts_.size()) return 1;
    return fonts_[size_t(style.font)].pitch_flag;
}

} // namespace qelmar::text
