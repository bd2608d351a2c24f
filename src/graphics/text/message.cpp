/*
 * Builds a message as a zero-terminated Shift-JIS byte buffer with parallel lists of item kinds
 * and item styles, one item per character or control (click wait, line break, page clear, end). It
 * then reveals the message into a target layer one timed step at a time. The append functions add
 * items and end_message closes the list. reveal_step is then called repeatedly with the current
 * time; it draws due characters, wraps lines, obeys waits and skip or advance input, and empties
 * everything through clear once the last item has passed. byte_position_ and item_position_ walk
 * text_ and the item lists together.
 */
#include "graphics/text/message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/sjis.h"

namespace qelmar::text {
namespace {

// Shift-JIS codes. Small kana and closing punctuation may take the last place of a line:
// ぁぃぅぇぉゃゅょっ ァィゥェォャュョッ 。、」』）
constexpr std::array<uint16_t, 23> kLineEnders = {
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82E1, 0x82E3, 0x82E5, 0x82C1, 0x8340, 0x8342, 0x8344,
    0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x8142, 0x8141, 0x8176, 0x8178, 0x816A};
// Opening brackets never end a line: 「『（
constexpr std::array<uint16_t, 3> kLineStarters = {0x8175, 0x8177, 0x8169};
// A "！" followed by "？" near the line's end is drawn as a pair on the same line.
constexpr uint16_t kExclamation = 0x8149, kQuestion = 0x8148; // ！？

template <size_t N> bool one_of(const std::array<uint16_t, N>& codes, uint16_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The longest text one appended value may have.
constexpr size_t kMaxValueText = 1024;

} // namespace

// input_ reports 0 for every code until replaced, so no input counts as held. kinds_ has one entry
// past kMaxItems that no append writes, so a full list stays zero-terminated.
MessageDisplay::MessageDisplay(const TextStyles& styles, Glyphs& glyphs)
    : styles_(styles), glyphs_(glyphs), input_([](int32_t) { return int64_t(0); }),
      text_(kMessageBytes, 0), kinds_(kMaxItems + 1, 0), items_(kMaxItems) {}

int MessageDisplay::append_text(std::string_view bytes) {
    // Refusing at kMessageBytes − 1 leaves room for the terminating zero; on refusal nothing is
    // appended.
    if (text_length_ + bytes.size() >= kMessageBytes - 1) return 102000;
    return append_characters(bytes, false);
}

int MessageDisplay::append_integer(int64_t value) {
    // Goes through append_string, so its limits and the printable rule apply.
    return append_string(std::to_string(value));
}

int MessageDisplay::append_real(double value) {
    char text[512]; // "%f" of the largest double takes 317 bytes
    std::snprintf(text, sizeof text, "%f", value);
    return append_string(text);
}

int MessageDisplay::append_string(std::string_view value) {
    // The buffer check comes first, so a too-long value in a full buffer reports 102000 rather
    // than 102030.
    if (text_length_ + value.size() > kMessageBytes - 3) return 102000;
    if (value.size() > kMaxValueText) return 102030;
    return append_characters(value, true);
}

// Each character becomes an item with the message style of the moment; with `printable`, a
// single-byte character outside 32 to 126 becomes a space.
int MessageDisplay::append_characters(std::string_view bytes, bool printable) {
    int characters = 0;
    // Counting first means a value that would overflow the item list is refused whole, with no
    // partial append.
    for (size_t i = 0; i < bytes.size(); i += sjis_char_len(bytes, i)) ++characters;
    if (item_count_ + characters > kMaxItems) return 102000;
    const TextStyle& style = styles_.message_style();
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = sjis_char_len(bytes, i);
        char* out = &text_[text_length_];
        std::memcpy(out, bytes.data() + i, length);
        // Only the copy in text_ is replaced; double-byte characters are kept as they are.
        if (printable && length == 1 && (uint8_t(*out) < 32 || uint8_t(*out) > 126)) *out = ' ';
        kinds_[size_t(item_count_)] = length == 2 ? kDoubleByte : kSingleByte;
        // A single-byte character waits half the delay: with a delay of 40 it is due 20 after the
        // one before.
        items_[size_t(item_count_)] = {uint16_t(style.size),
                                       uint16_t(style.line_height),
                                       uint16_t(length == 2 ? settings.delay : settings.delay / 2),
                                       style.colour1,
                                       style.colour2,
                                       style.gradient,
                                       style.direction,
                                       style.bold};
        ++item_count_;
        text_length_ += length;
        i += length;
    }
    // The length checks of the callers keep this byte inside text_.
    text_[text_length_] = 0;
    return 0;
}

int MessageDisplay::append_control(char kind) {
    if (item_count_ >= kMaxItems) return 102000;
    ItemStyle item;
    // The end item keeps the default style, so it carries no line height; other controls take the
    // message style's size and line height, which a line break uses.
    if (kind != kEnd) {
        const TextStyle& style = styles_.message_style();
        item.size = uint16_t(style.size);
        item.line_height = uint16_t(style.line_height);
    }
    kinds_[size_t(item_count_)] = kind;
    items_[size_t(item_count_)] = item;
    ++item_count_;
    return 0;
}

int MessageDisplay::end_message() {
    int report = 0;
    auto add = [&](char kind) {
        // After the first failure nothing more is appended, and the report keeps that failure.
        if (!report) report = append_control(kind);
    };
    // In mode 0 the message counts as finished at once, so the next clear empties it; otherwise
    // the configured waits go in before the end item.
    if (settings.mode != 0) {
        if (settings.wait_click) add(kClickWait);
        if (settings.wait_line_break) add(kLineBreak);
        if (settings.wait_page_clear) add(kPageClear);
    } else {
        finished_ = true;
    }
    add(kEnd);
    return report;
}

void MessageDisplay::finish() {
    // Setting finished_ first makes clear act unconditionally.
    finished_ = true;
    clear();
}

void MessageDisplay::clear() {
    // A message that is still being built or revealed is kept.
    if (!finished_) return;
    finished_ = false;
    waiting_ = false; // a later advance input must not pass an item of the next message
    // The first character of the next message restarts the timer instead of catching up on elapsed
    // time.
    restart_ = true;
    text_length_ = byte_position_ = 0;
    item_count_ = item_position_ = 0;
    std::fill(text_.begin(), text_.end(), char(0));
    std::fill(kinds_.begin(), kinds_.end(), char(0));
    std::fill(items_.begin(), items_.end(), ItemStyle{});
}

void MessageDisplay::pass_click_wait() {
    // restart_ makes the characters after the wait time from now, not from before the wait.
    restart_ = true;
    waiting_ = false;
    ++item_position_;
}

bool MessageDisplay::input_held(const std::array<int32_t, 4>& codes, bool pressed_now) const {
    return std::any_of(codes.begin(), codes.end(), [&](int32_t code) {
        int64_t counter = input_(code);
        // pressed_now accepts only a counter of exactly 1; otherwise any positive counter counts.
        return pressed_now ? counter == 1 : counter > 0;
    });
}

RevealResult MessageDisplay::reveal_step(TextTarget* target, uint32_t now) {
    RevealResult result;
    // Outside mode 1 nothing is drawn and the target is released; the message is emptied only if
    // finished.
    if (settings.mode != 1) {
        clear();
        result.released = true;
        return result;
    }
    if (!target) return result;
    const Surface picture = target->picture();

    const bool skip = input_held(settings.skip_codes, false);
    // A held skip passes a click wait, or else reveals the rest up to the next wait in this step.
    if (skip) {
        if (waiting_)
            pass_click_wait();
        else
            instant_ = true;
    }

    while (item_position_ < item_count_) {
        const char kind = kinds_[size_t(item_position_)];
        const ItemStyle& item = items_[size_t(item_position_)];
        if (kind == kSingleByte || kind == kDoubleByte) {
            if (restart_) {
                restart_ = false;
                last_character_time_ = now;
            }
            // Characters keep a steady rate: each is due one delay after the one before it.
            if (!instant_ && byte_position_ != 0) {
                if (now - last_character_time_ < item.delay) break;
                last_character_time_ += item.delay;
            }
            // reveal_character always moves item_position_ on, by drawing or by dropping, so the
            // loop ends.
            reveal_character(*target, picture, result);
        } else if (kind == kClickWait) {
            // The wait item is not passed here; pass_click_wait moves past it on input.
            waiting_ = true;
            break;
        } else if (kind == kEnd) {
            ++item_position_;
        } else if (kind == kPageClear || kind == kPageClearAlt) {
            for (int y = 0; y < picture.height; ++y)
                std::memset(picture.row(y), 0, size_t(picture.width) * 4);
            // The cleared page must reach the screen even before the next character is drawn.
            if (!picture.empty()) target->mark_changed({0, 0, picture.width, picture.height});
            cursor_x_ = cursor_y_ = 0;
            ++item_position_;
        } else if (kind == kLineBreak || kind == kLineBreakAlt) {
            cursor_x_ = 0;
            cursor_y_ += item.line_height;
            ++item_position_;
        } else {
            instant_ = false;
            // item_position_ stays on the unknown item, so every later step reports it again.
            result.report = 900010;
            return result;
        }
    }
    // instant_ lasts for one step only.
    instant_ = false;

    const bool advance = input_held(settings.advance_codes, true);
    // An advance press during reveal makes the next step draw the rest up to the next wait at
    // once.
    if (item_count_ > 0 && (advance || skip)) {
        if (waiting_)
            pass_click_wait();
        else if (item_position_ < item_count_)
            instant_ = true;
    }
    if (item_position_ >= item_count_) {
        // An empty list is released without marking a message finished.
        if (item_count_ > 0) finished_ = true;
        clear();
        result.released = true;
    }
    return result;
}

void MessageDisplay::reveal_character(TextTarget& target, const Surface& picture,
                                      RevealResult& result) {
    const int d = item_position_;
    const size_t length = kinds_[size_t(d)] == kDoubleByte ? 2 : 1;
    // Dropping moves byte_position_ to the end of the text, so every later character of the
    // message is dropped too; control items still run.
    auto drop = [&] {
        byte_position_ = text_length_;
        ++item_position_;
    };
    // Dropped text (and text cut by a write of the message text) has no bytes left to draw.
    if (byte_position_ + length > text_length_) return drop();

    const int width = picture.width, height = picture.height;
    const int size = items_[size_t(d)].size;
    // The room below is checked against the next item's line height; the end item has none, so
    // the last character checks its own.
    const bool next_has_height = d + 1 < item_count_ && kinds_[size_t(d + 1)] != kEnd;
    const int next_line_height = items_[size_t(next_has_height ? d + 1 : d)].line_height;
    // Height 480 and line height 24: a cursor_y_ of 450 fits (476 < 480), one of 460 does not.
    auto fits_below = [&] { return cursor_y_ + next_line_height + 2 < height; };
    if (!fits_below()) return drop();

    const bool double_byte = length == 2;
    auto code_at = [&](size_t at) {
        return uint16_t(uint8_t(text_[at]) << 8 | uint8_t(text_[at + 1]));
    };
    const uint16_t code = double_byte ? code_at(byte_position_) : 0;
    // The character cannot fit the line at all: width 640, size 24, cursor_x_ 614 gives 640 ≥ 640,
    // so wrap and check the room below again.
    if (cursor_x_ + 2 + size >= width) {
        wrap(d);
        if (!fits_below()) return drop();
    } else if (cursor_x_ + 2 + 2 * size >= width) {
        if (!(double_byte && one_of(kLineEnders, code))) wrap(d);
    } else if (cursor_x_ + 2 + 4 * size >= width && double_byte) {
        if (code == kExclamation && d + 1 < item_count_ && kinds_[size_t(d + 1)] == kDoubleByte &&
            byte_position_ + 4 <= text_length_ && code_at(byte_position_ + 2) == kQuestion) {
            // This draws "！" and moves to the "？" item, which the draw below then puts beside it.
            draw_next(target, result); // "！" and "？" stay together on this line
        } else if (one_of(kLineStarters, code)) {
            // An opening bracket wraps early so it does not sit at the end of a line.
            wrap(d);
        }
    }
    draw_next(target, result);
}

void MessageDisplay::draw_next(TextTarget& target, RevealResult& result) {
    const ItemStyle& item = items_[size_t(item_position_)];
    const size_t length = kinds_[size_t(item_position_)] == kDoubleByte ? 2 : 1;
    // Smoothing, background and font are the message style's of the moment; the rest was
    // taken when the character was appended.
    TextStyle style = styles_.message_style();
    style.size = item.size;
    style.line_height = item.line_height;
    style.colour1 = item.colour1;
    style.colour2 = item.colour2;
    style.gradient = item.gradient;
    style.direction = item.direction;
    style.bold = item.bold;
    const std::string_view character(&text_[byte_position_], length);
    const GlyphResult glyph =
        glyphs_.draw_character(0, character, style, 0, cursor_x_, cursor_y_, target);
    if (glyph.report && !result.report) result.report = glyph.report;
    cursor_x_ += glyph.advance;
    byte_position_ += length;
    ++item_position_;
}

void MessageDisplay::wrap(int item) {
    cursor_x_ = 0;
    // Moves down by the line height of the character being placed.
    cursor_y_ += items_[size_t(item)].line_height;
}

std::string_view MessageDisplay::text() const {
    return {text_.data(), strnlen(text_.data(), text_.size())};
}

std::string_view MessageDisplay::item_kinds() const {
    return {kinds_.data(), strnlen(kinds_.data(), kinds_.size())};
}

void MessageDisplay::set_text(std::string_view value) {
    // find returns npos without a zero byte, so the value's own size or the buffer limit decides.
    const size_t length = std::min({value.find('\0'), value.size(), kMessageBytes - 1});
    std::fill(text_.begin(), text_.end(), char(0));
    std::memcpy(text_.data(), value.data(), length);
    text_length_ = length;
    // Shortening the text below the reveal position makes the remaining characters drop.
    byte_position_ = std::min(byte_position_, length);
}

void MessageDisplay::set_item_kinds(std::string_view value) {
    const size_t count = std::min({value.find('\0'), value.size(), size_t(kMaxItems)});
    std::fill(kinds_.begin(), kinds_.end(), char(0));
    std::memcpy(kinds_.data(), value.data(), count);
    // Item styles stay as they were, so the new kinds take the styles already stored at their
    // positions.
    item_count_ = int(count);
    item_position_ = std::min(item_position_, item_count_);
}

} // namespace qelmar::text
