/*
 * Splits FILEREAD text into fields and counts them, both through one walker. `walk_fields` tracks
 * the quote state character by character and calls its callback for each field that is stored.
 * `read_fields` appends a line break so the last line ends, and cuts each field. `count_fields`
 * walks the text as it is and only counts the calls.
 */
#include "persistence/text_fields.h"

#include "common/sjis.h"

namespace qelmar::persistence {
namespace {

// Walks the lines and fields of `text`, calling `store` with every field that reading stores.
template <class Store> void walk_fields(std::string_view text, Store&& store) {
    size_t field_start = 0;
    bool double_quoted = false, single_quoted = false;
    bool line_content = false, field_content = false, comma_on_line = false;
    for (size_t i = 0; i < text.size();) {
        size_t length = sjis_char_len(text, i);
        // A multi-byte character becomes '\0', so its trail byte never matches a comma, quote or
        // blank.
        char c = length == 1 ? text[i] : '\0';
        if (c == '\r' || c == '\n') {
            size_t next = i + 1;
            // CR LF is taken as one break, not two.
            if (c == '\r' && next < text.size() && text[next] == '\n') ++next;
            if (comma_on_line) store(text.substr(field_start, i - field_start));
            // Example: "a,b" stores "a" at the comma and "b" at the break; an empty line stores
            // one empty text; "abc" alone stores nothing.
            if (!line_content) store(std::string_view());
            line_content = field_content = comma_on_line = false;
            field_start = i = next;
            continue;
        }
        if (c == ',' && !double_quoted && !single_quoted) {
            store(text.substr(field_start, i - field_start));
            comma_on_line = line_content = true;
            field_content = false;
            field_start = ++i;
            continue;
        }
        // Blanks before any content move the field start past them; once content has begun, blanks
        // stay in the field.
        if ((c == ' ' || c == '\t') && !field_content) {
            field_start = ++i;
            continue;
        }
        if (c == '"') double_quoted = !double_quoted;
        if (c == '\'') single_quoted = !single_quoted;
        line_content = field_content = true;
        i += length;
    }
}

bool starts_with_comma(std::string_view text) {
    return !text.empty() && text[0] == ',';
}

std::string cut(std::string_view field) {
    size_t end = 0;
    while (end < field.size()) {
        size_t next = end + sjis_char_len(field, end);
        // A character that would pass 4095 bytes is dropped whole: a two-byte character starting
        // at byte 4094 leaves 4094 bytes.
        if (next > kMaxFieldBytes) break;
        end = next;
    }
    return std::string(field.substr(0, end));
}

} // namespace

std::vector<std::string> read_fields(std::string_view text) {
    std::vector<std::string> fields;
    // A leading comma adds one empty element in front of those the walk stores.
    if (starts_with_comma(text)) fields.emplace_back();
    std::string with_break = std::string(text) + "\r\n";
    walk_fields(with_break, [&](std::string_view field) { fields.push_back(cut(field)); });
    return fields;
}

int64_t count_fields(std::string_view text) {
    // Counting walks the text without the appended break.
    int64_t count = starts_with_comma(text) ? 2 : 1;
    walk_fields(text, [&](std::string_view) { ++count; });
    return count;
}

} // namespace qelmar::persistence
