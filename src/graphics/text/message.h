// The message display: the message record that TEXT, TEXTVALUE, TEXTSET and TEXTWAIT fill, and
// the reveal step that shows it character by character on the target layer, with click waits,
// page clears, line breaks and the Japanese line-breaking rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "graphics/text/glyphs.h"
#include "graphics/text/styles.h"

namespace qelmar::text {

inline constexpr size_t kMessageBytes = 8192; // text buffer, terminator included
inline constexpr int kMaxItems = 8191;        // the item kinds stay a terminated text
inline constexpr int kNoInput = 1023;         // an input code that never changes

// Item kinds.
inline constexpr char kSingleByte = '1', kDoubleByte = '2', kClickWait = 'C', kEnd = 'E',
                      kPageClear = 'P', kPageClearAlt = 'p', kLineBreak = 'R', kLineBreakAlt = 'r';

// The settings that TEXTSET writes and TEXTSETGET reads.
struct MessageSettings {
    uint8_t mode = 0;  // 1: revealed with waits and input; anything else: released at once
    int32_t delay = 0; // milliseconds per double-byte character (half for single-byte ones)
    int32_t wait_line_break = 0, wait_page_clear = 0, wait_click = 0; // items TEXTWAIT appends
    std::array<int32_t, 4> advance_codes{1, 13, kNoInput, kNoInput};
    std::array<int32_t, 4> skip_codes{17, kNoInput, kNoInput, kNoInput};

    // An advance or skip code as TEXTSET gives it: 0 means none.
    static int32_t input_code(int64_t value) { return value == 0 ? kNoInput : int32_t(value); }
};

struct RevealResult {
    bool released = false; // the waiting thread goes on
    int report = 0;        // 0, or the code to report (900010, 102040)
};

class MessageDisplay {
  public:
    // Reads the counter of an input code (0 for codes that are never updated).
    using InputCounter = std::function<int64_t(int32_t code)>;

    MessageDisplay(const TextStyles& styles, Glyphs& glyphs);

    MessageSettings settings;
    void set_input(InputCounter counter) { input_ = std::move(counter); }

    // Appending, with the message style of the moment. Each returns 0 or the code to report:
    // 102000 when the text or the items would not fit, 102030 for a value text above 1024 bytes.
    int append_text(std::string_view bytes);   // TEXT
    int append_integer(int64_t value);         // TEXTVALUE, decimal
    int append_real(double value);             // TEXTVALUE, "%f"
    int append_string(std::string_view value); // TEXTVALUE
    // A control item: click wait, line break, page clear (upper or lower case) or end.
    int append_control(char kind);
    // TEXTWAIT: the items that end a message (or, in mode 0, the finished flag) and the end item.
    int end_message();
    // Sets the finished flag and clears the record (TEXTSET).
    void finish();

    // Once per frame for a thread waiting on the message; `target` is null without a target
    // layer (nothing is revealed then), `now` the engine clock in milliseconds.
    RevealResult reveal_step(TextTarget* target, uint32_t now);

    int32_t cursor_x() const { return cursor_x_; }
    int32_t cursor_y() const { return cursor_y_; }
    bool waiting() const { return waiting_; }
    bool finished() const { return finished_; }
    int item_count() const { return item_count_; }
    int item_position() const { return item_position_; }
    size_t byte_position() const { return byte_position_; }

    // The message text and the item kinds, as system string variables 122 and 123 show them.
    // Writing replaces them (cut to fit); lengths and positions follow.
    std::string_view text() const;
    std::string_view item_kinds() const;
    void set_text(std::string_view value);
    void set_item_kinds(std::string_view value);

  private:
    struct ItemStyle {
        uint16_t size = 0, line_height = 0, delay = 0;
        uint32_t colour1 = 0, colour2 = 0;
        uint8_t gradient = 0, direction = 0, bold = 0;
    };

    int append_characters(std::string_view bytes, bool printable);
    void clear();
    void pass_click_wait();
    bool input_held(const std::array<int32_t, 4>& codes, bool pressed_now) const;
    // The line-breaking rules for the character item at the item position, then its drawing.
    void reveal_character(TextTarget& target, const Surface& picture, RevealResult& result);
    // Draws the character item at the item position at the cursor and steps past it.
    void draw_next(TextTarget& target, RevealResult& result);
    void wrap(int item);

    const TextStyles& styles_;
    Glyphs& glyphs_;
    InputCounter input_;

    std::vector<char> text_, kinds_; // both terminated
    std::vector<ItemStyle> items_;
    size_t text_length_ = 0, byte_position_ = 0;
    int item_count_ = 0, item_position_ = 0;
    int32_t cursor_x_ = 0, cursor_y_ = 0;
    bool waiting_ = false, finished_ = false, restart_ = true, instant_ = false;
    uint32_t last_character_time_ = 0;
};

} // namespace qelmar::text
