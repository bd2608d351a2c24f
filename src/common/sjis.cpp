/*
 * Handles Shift-JIS text. Counting, cutting, case changes and case-blind comparison all step by
 * sjis_char_len, so a trail byte is never treated as ASCII. Conversions go through SjisTable,
 * built once from iconv's CP932. It holds a 65536-entry forward table (a single byte, or
 * lead<<8|trail, to a UTF-16 unit) and a reverse table. sjis_to_utf8 chains the UTF-16 step and
 * the UTF-8 step, and utf8_to_sjis decodes UTF-8 and looks each unit up in the reverse table.
 */
#include "common/sjis.h"

#include <iconv.h>

namespace qelmar {

size_t sjis_char_count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += sjis_char_len(s, i)) ++n;
    return n;
}

std::string_view sjis_cut(std::string_view s, size_t limit) {
    if (s.size() <= limit) return s;
    // Example: limit 3, with text "a", a double-byte character, then "b". cut grows to 1 and then
    // 3; "b" would reach 4, so three bytes are kept. With limit 2, only "a" fits.
    size_t cut = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = sjis_char_len(s, i);
        if (i + n > limit) break;
        i += n;
        cut = i;
    }
    return s.substr(0, cut);
}

void sjis_ascii_lower(std::string& s) {
    // Trail bytes can fall in the ASCII letter range, so only character starts are changed.
    for (size_t i = 0; i < s.size(); i += sjis_char_len(s, i))
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = char(s[i] + 32);
}

void sjis_ascii_upper(std::string& s) {
    for (size_t i = 0; i < s.size(); i += sjis_char_len(s, i))
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = char(s[i] - 32);
}

std::string sjis_ascii_lowered(std::string_view s) {
    std::string out(s);
    sjis_ascii_lower(out);
    return out;
}

bool sjis_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        // The character length comes from `a` alone, and `b` is compared at the same boundaries:
        // double-byte characters exactly, single bytes with ASCII letters folded.
        size_t n = sjis_char_len(a, i);
        if (n == 2) {
            if (a[i] != b[i] || i + 1 >= b.size() || a[i + 1] != b[i + 1]) return false;
        } else {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = char(x + 32);
            if (y >= 'A' && y <= 'Z') y = char(y + 32);
            if (x != y) return false;
        }
        i += n;
    }
    return true;
}

namespace {

// Converts one code with iconv; returns the single UTF-16 unit or 0.
char16_t convert_one(iconv_t cd, const char* in, size_t in_len) {
    char16_t out[4] = {};
    char* inp = const_cast<char*>(in);
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = in_len, out_left = sizeof out;
    // Resets iconv's shift state before each lookup. A result that is not exactly one UTF-16 unit,
    // such as a surrogate pair, counts as unmapped.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &in_left, &outp, &out_left) == size_t(-1) || in_left != 0) return 0;
    return sizeof out - out_left == 2 ? out[0] : 0;
}

} // namespace

SjisTable::SjisTable() : table_(65536, 0), reverse_(65536, -1) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    for (int b = 0; b < 256; ++b) {
        if (sjis_lead(uint8_t(b))) continue;
        char c = char(b);
        // ASCII maps to itself, and 0xA1–0xDF to half-width katakana from U+FF61 on (0xA1 →
        // U+FF61, 0xDF → U+FF9F). Other single bytes need iconv.
        if (b < 0x80) table_[b] = char16_t(b);
        else if (b >= 0xA1 && b <= 0xDF) table_[b] = char16_t(0xFF61 + (b - 0xA1));
        else if (cd != iconv_t(-1)) table_[b] = convert_one(cd, &c, 1);
    }
    if (cd != iconv_t(-1)) {
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!sjis_lead(uint8_t(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const char in[2] = {char(lead), char(trail)};
                table_[lead << 8 | trail] = convert_one(cd, in, 2);
            }
        }
        iconv_close(cd);
    }
    // Reverse direction: the first (lowest) code wins where CP932 has duplicates, except that
    // single bytes always win.
    for (int code = 65535; code >= 1; --code) {
        // The descending order writes a lower code last, so it wins. Entries at 256 and above are
        // double-byte codes.
        if (code >= 256 && table_[code] != 0) reverse_[table_[code]] = code;
    }
    // This runs after the double-byte pass, so a single byte overrides it; b == 0 keeps NUL mapped
    // to itself.
    for (int b = 255; b >= 0; --b)
        if (table_[b] != 0 || b == 0) reverse_[table_[b]] = b;
}

const SjisTable& SjisTable::get() {
    // The table is built on the first call and kept for the rest of the program.
    static const SjisTable table;
    return table;
}

std::u16string sjis_to_utf16(std::string_view s) {
    const SjisTable& t = SjisTable::get();
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = sjis_char_len(s, i);
        char16_t c = n == 2 ? t.pair(uint8_t(s[i]), uint8_t(s[i + 1])) : t.single(uint8_t(s[i]));
        // Unmapped codes become U+FFFD, while a NUL byte stays 0.
        if (c == 0 && s[i] != 0) c = u'\uFFFD';
        out.push_back(c);
        i += n;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four
            // bytes. A lone surrogate is written as three bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string sjis_to_utf8(std::string_view s) { return utf16_to_utf8(sjis_to_utf16(s)); }

std::string utf8_to_sjis(std::string_view s, char replacement) {
    const SjisTable& t = SjisTable::get();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        uint32_t c = 0xFFFD;
        size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > s.size()) {
                // A sequence cut off by the end consumes one byte and is looked up as U+FFFD.
                n = 1;
            } else {
                // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
                // 0x07 for four.
                c = b & (0xFF >> (n + 1));
                for (size_t k = 1; k < n; ++k) {
                    uint8_t cont = uint8_t(s[i + k]);
                    if ((cont & 0xC0) != 0x80) {
                        c = 0xFFFD;
                        // The bad byte is not consumed, so it starts the next step, and this
                        // character is looked up as U+FFFD.
                        n = k;
                        break;
                    }
                    c = c << 6 | (cont & 0x3F);
                }
            }
        }
        // Code points above U+FFFF and units with no CP932 code give `replacement`. Codes below
        // 256 are single bytes; the others are written lead byte first, then trail.
        int code = c < 0x10000 ? t.encode(char16_t(c)) : -1;
        if (code < 0) {
            out.push_back(replacement);
        } else if (code < 256) {
            out.push_back(char(code));
        } else {
            out.push_back(char(code >> 8));
            out.push_back(char(code & 0xFF));
        }
        i += n;
    }
    return out;
}

} // namespace qelmar
