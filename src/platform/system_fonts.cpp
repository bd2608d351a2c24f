// The font service on fontconfig and FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "common/sjis.h"
#include "platform/fonts.h"

namespace qelmar::platform {
namespace {

// Scripts see fixed pitch for every spacing that keeps glyphs on a grid.
uint8_t pitch_flag(FcPattern* font) {
    // A font with no spacing entry counts as proportional (1). Any unrecognized value gives 255,
    // which the minimum taken in list_families lets another style of the family override.
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch) return 1;
    switch (spacing) {
    case FC_PROPORTIONAL:
        return 1;
    case FC_DUAL:
    case FC_MONO:
    case FC_CHARCELL:
        return 0;
    default:
        return 255;
    }
}

// Only a language set that has "ja" counts; a font without one is not Japanese.
bool writes_japanese(FcPattern* font) {
    FcLangSet* langs = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
           FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

// Every name of every family, once, sorted by name so that the numbering stays the same from run
// to run. When the styles of a family disagree, Japanese wins and the lower pitch flag wins.
std::vector<FontFamily> list_families() {
    // A std::map keyed by the Shift-JIS name both removes duplicates and keeps the names sorted.
    std::map<std::string, FontFamily> by_name;
    // An empty pattern matches every installed font; only the family, spacing and language values
    // are fetched.
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_LANG, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, all, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        // A script flag of 0 means Japanese. Taking the minimum across styles lets any Japanese
        // style mark the whole family, and a mono style (0) beside proportional ones (1) makes the
        // family 0.
        uint8_t script = writes_japanese(font) ? 0 : 1;
        uint8_t pitch = pitch_flag(font);
        FcChar8* name = nullptr;
        // A font can carry several family names, and each one becomes an entry with that font's
        // flags.
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            std::string sjis = utf8_to_sjis(reinterpret_cast<const char*>(name));
            auto [it, added] = by_name.try_emplace(sjis, FontFamily{sjis, script, pitch});
            if (!added) {
                it->second.script_flag = std::min(it->second.script_flag, script);
                it->second.pitch_flag = std::min(it->second.pitch_flag, pitch);
            }
        }
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    std::vector<FontFamily> list;
    for (auto& [name, family] : by_name) list.push_back(std::move(family));
    return list;
}

// The library and every face opened with it; glyph fonts keep it alive.
struct FreeType {
    // The library stays null when FreeType fails to start, and face() then opens nothing.
    FT_Library library = nullptr;
    // Faces are cached by file path and face index, so all fonts made from one file share one
    // FT_Face, each with its own FT_Size.
    std::map<std::pair<std::string, int>, FT_Face> faces;

    FreeType() {
        if (FT_Init_FreeType(&library)) library = nullptr;
    }
    ~FreeType() {
        if (library) FT_Done_FreeType(library); // also closes the faces and their sizes
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    FT_Face face(const FaceFile& file) {
        auto key = std::make_pair(file.path, file.index);
        if (auto it = faces.find(key); it != faces.end()) return it->second;
        FT_Face face = nullptr;
        if (!library || FT_New_Face(library, file.path.c_str(), file.index, &face)) return nullptr;
        // A bitmap-only face is closed and refused, because drawing works on scalable outlines
        // only.
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
        // Only scalable faces are cached, so a failed open is tried again on the next call.
        faces.emplace(key, face);
        return face;
    }
};

// Clears the bits set in `ink` from the cell bytes at `cell`, eight bytes at a time.
void clear_ink(uint8_t* cell, const std::vector<uint8_t>& ink) {
    // Whole 8-byte words go first, copied through memcpy so no alignment is needed, and the
    // leftover bytes follow one at a time; 20 bytes are two words and 4 single bytes.
    size_t i = 0;
    for (; i + 8 <= ink.size(); i += 8) {
        uint64_t paper, drawn;
        std::memcpy(&paper, cell + i, 8);
        std::memcpy(&drawn, ink.data() + i, 8);
        // Each set ink bit clears the matching cell bit, so glyph pixels become 0 and all other
        // pixels keep their value.
        paper &= ~drawn;
        std::memcpy(cell + i, &paper, 8);
    }
    for (; i < ink.size(); ++i) cell[i] = uint8_t(cell[i] & ~ink[i]);
}

class FreeTypeFont : public GlyphFont {
  public:
    // Holding the shared FreeType keeps the library, and with it face_, alive for as long as the
    // font exists.
    FreeTypeFont(std::shared_ptr<FreeType> freetype, FT_Face face, FT_Size size, int ascent,
                 bool embolden)
        : freetype_(std::move(freetype)), face_(face), size_(size), ascent_(ascent),
          embolden_(embolden) {}
    ~FreeTypeFont() override {
        // Only the size is owned here; the face belongs to the shared cache.
        if (size_) FT_Done_Size(size_);
    }

    void draw(char16_t code, const BitCell& cell) override {
        if (!size_ || code == 0 || cell.width <= 0 || cell.height <= 0) return;
        // Several fonts can share one face, so this font's size is made current on it before each
        // load.
        FT_Activate_Size(size_);
        // A load error leaves the cell unchanged; embedded bitmaps are skipped, so an outline is
        // rasterized.
        if (FT_Load_Char(face_, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO)) return;
        FT_GlyphSlot glyph = face_->glyph;
        if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
        // This applies fontconfig's FC_EMBOLDEN result, which resolve_glyph_face recorded.
        if (embolden_) FT_GlyphSlot_Embolden(glyph);
        // The monochrome rasterizer draws ink as 1 bits straight into a cell-sized bitmap, with
        // the baseline `ascent` rows below the top (its rows count up from the bottom edge); a
        // whole-pixel shift rasterizes exactly as rendering the glyph on its own would.
        ink_.assign(size_t(cell.stride) * size_t(cell.height), 0);
        FT_Bitmap target{};
        target.rows = unsigned(cell.height);
        target.width = unsigned(cell.width);
        // The bitmap uses the cell's own row stride, so ink_ has the cell's exact layout and
        // clear_ink can walk both buffers byte for byte.
        target.pitch = int(cell.stride);
        target.buffer = ink_.data();
        target.num_grays = 2;
        target.pixel_mode = FT_PIXEL_MODE_MONO;
        // Outline coordinates are 26.6 fixed point, hence the factor of 64. With height 16 and
        // ascent 13, the outline moves up 3 pixels, which places the baseline 13 rows below the
        // top.
        FT_Outline_Translate(&glyph->outline, 0, FT_Pos(cell.height - ascent_) * 64);
        // ink_ was zeroed just above, so only this glyph's bits get cleared; a rasterizer error
        // leaves the cell unchanged.
        if (FT_Outline_Get_Bitmap(freetype_->library, &glyph->outline, &target)) return;
        clear_ink(cell.bits, ink_);
    }

  private:
    std::shared_ptr<FreeType> freetype_;
    FT_Face face_;
    FT_Size size_;
    int ascent_;
    bool embolden_;
    // This scratch bitmap is kept between draw calls so its storage is reused.
    std::vector<uint8_t> ink_;
};

class SystemFonts : public Fonts {
  public:
    explicit SystemFonts(std::string_view glyph_face) : freetype_(std::make_shared<FreeType>()) {
        FcInit();
        families_ = list_families();
        regular_ = resolve_glyph_face(glyph_face, false);
        bold_ = resolve_glyph_face(glyph_face, true);
        // The family name is stored in Shift-JIS and stays empty when no regular face was found.
        if (regular_) glyph_family_ = utf8_to_sjis(regular_->family);
    }

    const std::vector<FontFamily>& families() const override { return families_; }
    const std::string& glyph_family() const override { return glyph_family_; }

    std::unique_ptr<GlyphFont> make_font(int height, bool bold) override {
        // When no face is found for the requested weight, the result is null, with no fallback to
        // the other weight.
        const auto& file = bold ? bold_ : regular_;
        FT_Face face = file ? freetype_->face(*file) : nullptr;
        if (!face) return nullptr;
        // A height of 0 or less gives a font without a size, which draws nothing.
        if (height <= 0) return std::make_unique<FreeTypeFont>(freetype_, face, nullptr, 0, false);
        FT_Size size = nullptr;
        if (FT_New_Size(face, &size)) return nullptr;
        // A font height is the height of the character cell, ascent plus descent, as the face's
        // Windows metrics give them; the em square is scaled to fit.
        int ascent_units = face->ascender, cell_units = face->ascender - face->descender;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            ascent_units = os2->usWinAscent;
            cell_units = os2->usWinAscent + os2->usWinDescent;
        }
        // When the metrics are degenerate, one em counts as one cell.
        if (cell_units <= 0) cell_units = face->units_per_EM;
        FT_Activate_Size(size);
        // With height 16, 2048 units per em and a 2400-unit cell, the request is 16 * 64 * 2048 /
        // 2400 = 873 in 26.6 units, about 13.6 pixels per em. This makes the whole cell span 16
        // pixels, and 64-bit arithmetic keeps the product from overflowing.
        FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, 0,
                                   FT_Long(int64_t(height) * 64 * face->units_per_EM / cell_units),
                                   0, 0};
        if (FT_Request_Size(face, &request)) {
            FT_Done_Size(size);
            return nullptr;
        }
        // The ascent is rounded to the nearest pixel, so 1900 of 2400 units at height 16 gives
        // 12.67, which becomes 13.
        int ascent = int(std::lround(double(height) * ascent_units / cell_units));
        return std::make_unique<FreeTypeFont>(freetype_, face, size, ascent, file->embolden);
    }

  private:
    std::shared_ptr<FreeType> freetype_;
    std::vector<FontFamily> families_;
    std::optional<FaceFile> regular_, bold_;
    std::string glyph_family_;
};

} // namespace

std::optional<FaceFile> resolve_glyph_face(std::string_view face, bool bold) {
    // This can run without SystemFonts, so it initializes fontconfig itself.
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    std::string name(face);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Asking for Japanese, the weight and outlines steers fontconfig's ranking toward outline
    // faces that cover Japanese.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // FcFontSort returns every font in preference order; FcFalse turns off trimming, so fonts that
    // add no new coverage stay in the list.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::optional<FaceFile> found;
    FcPattern* best = nullptr;
    // The first Japanese outline font in sort order is chosen, or else the first outline font;
    // bitmap fonts are skipped.
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcBool outline = FcFalse;
        FcPatternGetBool(sorted->fonts[i], FC_OUTLINE, 0, &outline);
        if (!outline) continue;
        if (!best) best = sorted->fonts[i];
        if (writes_japanese(sorted->fonts[i])) {
            best = sorted->fonts[i];
            break;
        }
    }
    if (best) {
        // This merges the request with the chosen font, filling in render properties such as
        // FC_EMBOLDEN.
        FcPattern* font = FcFontRenderPrepare(nullptr, pattern, best);
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        int index = 0;
        FcBool embolden = FcFalse;
        // A font without a file gives no result; the face index defaults to 0 and the family to
        // empty.
        if (font && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
            FcPatternGetString(font, FC_FAMILY, 0, &family);
            found = FaceFile{reinterpret_cast<const char*>(file), index, embolden != FcFalse,
                             family ? reinterpret_cast<const char*>(family) : ""};
        }
        if (font) FcPatternDestroy(font);
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    return found;
}

std::unique_ptr<Fonts> make_system_fonts(std::string_view glyph_face) {
    // Each call builds a new SystemFonts with its own FreeType library and family list.
    return std::make_unique<SystemFonts>(glyph_face);
}

} // namespace qelmar::platform
