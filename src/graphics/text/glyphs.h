// Glyphs: each style slot's cached font and 1-bit cell, rendering and measuring one character,
// and drawing it into the picture of a target layer.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/surface.h"
#include "graphics/text/glyph_drawing.h"
#include "graphics/text/styles.h"
#include "platform/fonts.h"

namespace qelmar::text {

// The layer that text is drawn into, as the layer tree lends it.
class TextTarget {
  public:
    virtual ~TextTarget() = default;
    virtual Surface picture() = 0;
    // A glyph is being drawn: the layer's pixels carry alpha from now on.
    virtual void set_alpha() = 0;
    // Text changed this area of the picture.
    virtual void mark_changed(const TextRect& area) = 0;
};

struct GlyphResult {
    int advance = 0, height = 0;
    int report = 0; // 0, or 102040 when the font could not be made (the glyph is then empty)
};

// The UTF-16 unit of the Shift-JIS character at the start of `character`.
char16_t glyph_code(std::string_view character);

class Glyphs {
  public:
    Glyphs(platform::Fonts& fonts, const TextStyles& styles) : fonts_(fonts), styles_(styles) {}

    // Renders the first character of `character` into slot n's cell with the size, line height,
    // boldness and smoothing of `style`, and measures it by the pitch of the style's font.
    GlyphResult render(int slot, std::string_view character, const TextStyle& style);
    // Renders and draws the character at (x, y) of the target with `style` (colours, gradient,
    // direction, background), in the passes of `outline` (0: once). Returns its advance.
    GlyphResult draw_character(int slot, std::string_view character, const TextStyle& style,
                               int outline, int x, int y, TextTarget& target);

    // The cell that slot n's last character was rendered into.
    platform::BitCell cell(int slot);

  private:
    struct Key {
        int size = 0, line_height = 0, font = 0;
        bool smooth = false, bold = false;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        std::optional<Key> key; // set while font and cell fit it
        std::unique_ptr<platform::GlyphFont> font;
        std::vector<uint8_t> bits;
        int side = 0;
    };

    platform::Fonts& fonts_;
    const TextStyles& styles_;
    std::array<Slot, kStyleSlots> slots_;
};

} // namespace qelmar::text
