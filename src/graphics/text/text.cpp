/*
 * Builds styles, glyphs and message in declaration order, since glyphs reads styles and message
 * reads both, and draws or measures single texts outside the message.
 */
#include "graphics/text/text.h"

#include "common/sjis.h"

namespace qelmar::text {

TextCore::TextCore(platform::Fonts& fonts)
    : styles(fonts.families(), fonts.glyph_family()), glyphs(fonts, styles),
      message(styles, glyphs) {}

GlyphResult TextCore::measure(std::string_view text) {
    // Measures with slot number 0 and the message style, whatever slot is current.
    return glyphs.render(0, text, styles.message_style());
}

TextCore::DrawnText TextCore::draw_text(TextTarget& target, std::string_view text, int x, int y,
                                        int outline) {
    DrawnText drawn{x, 0};
    // Steps one Shift JIS character at a time, moving the pen by each advance and keeping only the
    // first nonzero report.
    for (size_t i = 0; i < text.size();) {
        const size_t length = sjis_char_len(text, i);
        const GlyphResult glyph =
            glyphs.draw_character(styles.current_slot(), text.substr(i, length), styles.current(),
                                  outline, drawn.x, y, target);
        if (glyph.report && !drawn.report) drawn.report = glyph.report;
        drawn.x += glyph.advance;
        i += length;
    }
    return drawn;
}

} // namespace qelmar::text
