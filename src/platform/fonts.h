// Fonts: the list of the system's font families as the scripts see it, and single glyphs drawn
// 1-bit into a cell, the way a text output call of the Windows engine draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::platform {

struct FontFamily {
    std::string name;        // Shift-JIS
    uint8_t script_flag = 1; // 0: the family writes Japanese
    uint8_t pitch_flag = 1;  // 1: default or variable pitch; 0: fixed pitch; 255: anything else
};

// A 1-bit picture: rows top-down, `stride` bytes apart, the most significant bit leftmost. A 0 bit
// is ink, a 1 bit paper.
struct BitCell {
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    ptrdiff_t stride = 0;
};

// The glyph face at one cell height and weight.
class GlyphFont {
  public:
    virtual ~GlyphFont() = default;
    // Inks the character `code` into `cell` as a text output at (0, 0) places it: the pen at
    // column 0, the font's ascent line on the top row. Ink outside the cell is cut; paper bits are
    // left as they are.
    virtual void draw(char16_t code, const BitCell& cell) = 0;
};

class Fonts {
  public:
    virtual ~Fonts() = default;
    // The installed families in a stable order; the scripts number them from 1.
    virtual const std::vector<FontFamily>& families() const = 0;
    // The family (Shift-JIS) that every glyph is drawn with.
    virtual const std::string& glyph_family() const = 0;
    // The glyph face with a cell height (ascent + descent) of `height` pixels; null when the face
    // cannot be made. A height of 0 or less gives a font without ink.
    virtual std::unique_ptr<GlyphFont> make_font(int height, bool bold) = 0;
};

// Every glyph is drawn with one face whatever family a script selects (the selection only chooses
// how glyphs are measured). The setting names the face the Windows engine ships with; fontconfig
// resolves it to the best installed face that writes Japanese, which on a Debian system with
// `fonts-ipafont-gothic` is IPAGothic: a Gothic face like the original, covering JIS X 0208 and
// the CP932 extensions, so kana, kanji and full-width punctuation all have glyphs.
inline constexpr std::string_view kDefaultGlyphFace = "Microsoft YaHei";

struct FaceFile {
    std::string path;
    int index = 0;         // face index inside the file
    bool embolden = false; // bold asked for but the face is regular: thicken the outlines
    std::string family;    // UTF-8
};

// Resolves a face name (UTF-8) through fontconfig to the installed face that fits it best among
// those that write Japanese (any face when none does).
std::optional<FaceFile> resolve_glyph_face(std::string_view face, bool bold);

// fontconfig for the families, FreeType for the glyphs; shared by every back-end.
std::unique_ptr<Fonts> make_system_fonts(std::string_view glyph_face = kDefaultGlyphFace);

} // namespace qelmar::platform
