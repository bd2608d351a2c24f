// The eight text style slots and the font list they select from.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/fonts.h"

namespace qelmar::text {

// The numeric values of a style that scripts set and read, in the order of the parameters of
// TEXTSTYLE (3 to 11) and TEXTGET (2 to 10).
enum class StyleValue {
    Smooth,
    Colour1,
    Colour2,
    Gradient,
    Direction,
    Background,
    Size,
    LineHeight,
    Bold
};

struct TextStyle {
    int font = -1;        // index into the font list; -1 while the list is empty
    int size = 20;        // character size (font height), 0 to 256
    int line_height = 20; // advance of a line break, 0 to 256
    uint8_t bold = 0;
    uint32_t colour1 = 0xFFFFFF, colour2 = 0xFFFFFF; // colour 2 may be -1: colour 1 alone
    uint8_t gradient = 1, direction = 0, background = 0;
    uint8_t smooth = 1; // 1: oversampled glyphs with alpha edges; anything else: 1-bit glyphs

    int64_t get(StyleValue value) const;
    // Stores `v` clamped to the value's range.
    void set(StyleValue value, int64_t v);
    bool smooth_glyphs() const { return smooth == 1; }
};

inline constexpr int kStyleSlots = 8;

class TextStyles {
  public:
    // Every slot starts with the default style and the default font: the first of the Windows
    // engine's usual faces that the list holds, else the family that glyphs are drawn with.
    explicit TextStyles(std::vector<platform::FontFamily> fonts,
                        std::string_view glyph_family = {});

    // The slot that style changes, glyph drawing and measuring use: 0 unless a command selected
    // another for its own duration. Numbers outside 0 to 7 are clamped.
    void select(int64_t slot);
    int current_slot() const { return current_; }
    TextStyle& current() { return slots_[size_t(current_)]; }
    TextStyle& slot(int n) { return slots_[size_t(n)]; }
    const TextStyle& slot(int n) const { return slots_[size_t(n)]; }
    // Slot 0 is also the style of the message text.
    const TextStyle& message_style() const { return slots_[0]; }

    const std::vector<platform::FontFamily>& fonts() const { return fonts_; }
    // 0 when font number n (scripts count from 1) names a list entry, else the code of the range
    // report: 101010 below 1, 101240 above the count.
    int check_font_number(int64_t number) const;
    // Selects a font of the current slot by number (after check_font_number) or by exact face
    // name (first match; false and no change when absent).
    void select_font_number(int64_t number) { current().font = int(number - 1); }
    bool select_font(std::string_view name);
    // The pitch flag a style measures with (1 when it selects no font).
    uint8_t pitch_flag(const TextStyle& style) const;

  private:
    std::vector<platform::FontFamily> fonts_;
    std::array<TextStyle, kStyleSlots> slots_;
    int current_ = 0;
};

} // namespace qelmar::text
