// Test doubles for the text core: a target layer in memory, synthetic 1-bit cells, and a font
// service whose glyphs are a known block of ink.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/surface.h"
#include "graphics/text/glyphs.h"
#include "platform/fonts.h"

namespace qelmar::text::test {

class TestTarget : public TextTarget {
  public:
    TestTarget(int width, int height) : pixels(width, height) {}
    Surface picture() override { return pixels.view(); }
    void set_alpha() override { alpha = true; }
    void mark_changed(const TextRect& area) override { marks.push_back(area); }

    uint32_t pixel(int x, int y) { return pixels.view().row32(y)[x]; }

    OwnedSurface pixels;
    std::vector<TextRect> marks;
    bool alpha = false;
};

// A cell of paper; `ink` clears one bit.
struct Cell {
    explicit Cell(int side) : bits(size_t(side) * size_t(side) / 8, 0xFF), side(side) {}
    void ink(int x, int y) { bits[size_t(y * side / 8 + x / 8)] &= uint8_t(~(0x80 >> (x % 8))); }
    void ink_all() { std::fill(bits.begin(), bits.end(), uint8_t(0)); }
    platform::BitCell view() { return {bits.data(), side, side, side / 8}; }

    std::vector<uint8_t> bits;
    int side;
};

// Columns left..right and rows top..bottom of the cell, inclusive.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Fonts whose every glyph inks the box `ink` names at the time (or nothing). Lists a fixed-pitch
// and a variable-pitch family.
class FakeFonts : public platform::Fonts {
  public:
    const std::vector<platform::FontFamily>& families() const override { return list; }
    const std::string& glyph_family() const override { return family; }
    std::unique_ptr<platform::GlyphFont> make_font(int height, bool bold) override {
        ++fonts_made;
        last_height = height;
        last_bold = bold;
        if (fail) return nullptr;
        return std::make_unique<BoxFont>(ink);
    }

    std::vector<platform::FontFamily> list{{"Fixed", 0, 0}, {"Variable", 1, 1}};
    std::string family = "Fixed";
    std::optional<InkBox> ink;
    bool fail = false;
    int fonts_made = 0, last_height = 0;
    bool last_bold = false;

  private:
    class BoxFont : public platform::GlyphFont {
      public:
        explicit BoxFont(const std::optional<InkBox>& box) : box_(box) {}
        void draw(char16_t, const platform::BitCell& cell) override {
            if (!box_) return;
            for (int y = box_->top; y <= box_->bottom && y < cell.height; ++y)
                for (int x = box_->left; x <= box_->right && x < cell.width; ++x)
                    cell.bits[y * cell.stride + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        }

      private:
        const std::optional<InkBox>& box_; // the service's, as it is when drawing
    };
};

} // namespace qelmar::text::test
