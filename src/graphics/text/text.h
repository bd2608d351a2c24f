// The text subsystem's state as the engine owns it: the style slots over the font list, the glyph
// cells, and the message display; plus the two uses of glyphs outside the message.
#pragma once

#include <string_view>

#include "graphics/text/glyphs.h"
#include "graphics/text/message.h"
#include "graphics/text/styles.h"
#include "platform/fonts.h"

namespace qelmar::text {

class TextCore {
  public:
    // `fonts` must outlive the core.
    explicit TextCore(platform::Fonts& fonts);
    TextCore(const TextCore&) = delete;
    TextCore& operator=(const TextCore&) = delete;

    TextStyles styles;
    Glyphs glyphs;
    MessageDisplay message;

    // The advance and height of the first character of `text` in the message style (TEXTGET).
    GlyphResult measure(std::string_view text);

    struct DrawnText {
        int x = 0;      // the pen after the text
        int report = 0; // the first failure's code, else 0
    };
    // Draws `text` from (x, y) with the current slot's style and outline or shadow (LAYEROP).
    DrawnText draw_text(TextTarget& target, std::string_view text, int x, int y, int outline);
};

} // namespace qelmar::text
