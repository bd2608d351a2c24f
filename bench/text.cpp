// Revealing a full 1280 × 720 page of double-byte characters at size 32 with smooth glyphs
// (page clear, append, line breaking, rendering into the cached cell, measuring, coverage and
// drawing, and clearing the record), side by side with FreeType alone loading and rendering the
// same glyphs at the same size into a plain buffer.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "graphics/text/text.h"
#include "platform/fonts.h"

namespace {
using namespace qelmar;

constexpr int kSize = 32, kCharacters = 40 * 16;

// 640 characters of ordinary Japanese prose: kana, kanji and punctuation.
std::string page_text() {
    const std::string sample = utf8_to_sjis(
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめし"
        "た所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た"
        "。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。");
    std::string text;
    for (size_t i = 0; text.size() < 2 * kCharacters; i = (i + 2) % sample.size())
        text.append(sample, i, 2);
    return text;
}

class Page : public text::TextTarget {
  public:
    Surface picture() override { return pixels.view(); }
    void set_alpha() override {}
    void mark_changed(const text::TextRect&) override { ++glyphs; }

    OwnedSurface pixels{1280, 720};
    int glyphs = 0;
};

void BM_TextPage_qelmar(benchmark::State& state) {
    auto fonts = platform::make_system_fonts();
    text::TextCore core(*fonts);
    text::TextStyle& style = core.styles.slot(0);
    style.size = kSize;
    style.line_height = 40;
    style.colour2 = 0xC0C0FF; // top to bottom, one colour per row
    core.message.settings.mode = 1;
    const std::string text = page_text();
    Page page;
    for (auto _ : state) {
        page.glyphs = -1; // the page clear marks the page
        core.message.append_control(text::kPageClear);
        core.message.append_text(text);
        core.message.append_control(text::kEnd);
        if (!core.message.reveal_step(&page, 0).released || page.glyphs != kCharacters)
            state.SkipWithError("the page was not revealed whole");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_TextPage_qelmar)->Name("BM_TextPage/qelmar")->Unit(benchmark::kMicrosecond);

void BM_TextPage_freetype(benchmark::State& state) {
    auto file = platform::resolve_glyph_face(platform::kDefaultGlyphFace, false);
    FT_Library library;
    FT_Face face;
    if (!file || FT_Init_FreeType(&library) ||
        FT_New_Face(library, file->path.c_str(), file->index, &face)) {
        state.SkipWithError("no glyph face");
        return;
    }
    // The same em size as a cell height of 4 × 32 pixels over the face's Windows metrics.
    const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const long cell = os2 ? os2->usWinAscent + os2->usWinDescent : face->units_per_EM;
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, 0,
                               4 * kSize * 64 * face->units_per_EM / cell, 0, 0};
    FT_Request_Size(face, &request);
    std::vector<char16_t> codes;
    const std::string text = page_text();
    for (size_t i = 0; i < text.size(); i += 2)
        codes.push_back(text::glyph_code(text.substr(i, 2)));
    const int side = text::cell_side(kSize);
    const size_t stride = size_t(side) / 8;
    std::vector<uint8_t> buffer(stride * size_t(side));
    for (auto _ : state) {
        for (char16_t code : codes) {
            FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const size_t row = std::min(size_t(bitmap.pitch), stride);
            for (unsigned r = 0; r < bitmap.rows && int(r) < side; ++r)
                std::memcpy(&buffer[r * stride], bitmap.buffer + r * size_t(bitmap.pitch), row);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_TextPage_freetype)->Name("BM_TextPage/freetype")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
