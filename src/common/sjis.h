// Shift-JIS texts: stepping over double-byte characters, ASCII case changes, and conversion to
// UTF-16 / UTF-8 at the edges of the engine (window titles, dialogs, glyphs, variable dumps).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar {

// Lead bytes of double-byte characters: 0x81-0x9F and 0xE0-0xFC.
constexpr bool sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Length in bytes (1 or 2) of the character that starts at `i`. A lead byte at the very end of the
// text, or followed by the terminator, counts as a single byte.
inline size_t sjis_char_len(std::string_view s, size_t i) {
    return sjis_lead(uint8_t(s[i])) && i + 1 < s.size() && s[i + 1] != '\0' ? 2 : 1;
}

// Number of characters (a double-byte character counts once).
size_t sjis_char_count(std::string_view s);

// The longest start of `s` of at most `limit` bytes that ends between characters.
std::string_view sjis_cut(std::string_view s, size_t limit);

// ASCII-only case changes that leave both bytes of every double-byte character untouched.
void sjis_ascii_lower(std::string& s);
void sjis_ascii_upper(std::string& s);
std::string sjis_ascii_lowered(std::string_view s);

// Case-insensitive (ASCII letters only) equality of two Shift-JIS texts.
bool sjis_iequal(std::string_view a, std::string_view b);

// The 65 536-entry Shift-JIS to UTF-16 table built from the CP932 code page. Entry b (b < 256)
// is the single-byte character b, entry (lead << 8 | trail) a double-byte character; 0 marks a
// code without a character (entry 0 itself is U+0000).
class SjisTable {
  public:
    static const SjisTable& get();

    char16_t single(uint8_t b) const { return table_[b]; }
    char16_t pair(uint8_t lead, uint8_t trail) const { return table_[lead << 8 | trail]; }
    // The Shift-JIS code of a UTF-16 unit (single-byte codes below 0x100), or -1 when there is none.
    int encode(char16_t c) const { return reverse_[c] < 0 ? -1 : reverse_[c]; }

  private:
    SjisTable();
    std::vector<char16_t> table_;
    std::vector<int32_t> reverse_;
};

std::u16string sjis_to_utf16(std::string_view s);
std::string sjis_to_utf8(std::string_view s);
// Characters without a Shift-JIS code become `replacement`.
std::string utf8_to_sjis(std::string_view s, char replacement = '?');
std::string utf16_to_utf8(std::u16string_view s);

} // namespace qelmar
