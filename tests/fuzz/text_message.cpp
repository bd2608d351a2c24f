// Fuzz target: the message display driven by arbitrary script input — texts, values, control
// items, written item kinds, styles, settings and frames with any input — over a fake font whose
// ink box follows the character, into small target layers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/text/text.h"
#include "text/text_fixture.h"

namespace {
using namespace qelmar;

// Reads the input a byte at a time and yields 0 once it is used up, so every case can draw as many
// bytes as it likes without reading past the end.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t word() { return int16_t(byte() | byte() << 8); }
    std::string bytes() {
        // Two length bytes give between 0 and 255*8+7 = 2047 bytes. The count is clamped to what
        // remains, so near the end the string is short and at the end it is empty.
        size_t n = std::min<size_t>(byte() * 8 + byte() % 8, size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

// The nine style values that case 4 picks from with a byte modulo 9.
constexpr text::StyleValue kValues[] = {
    text::StyleValue::Smooth,   text::StyleValue::Colour1,    text::StyleValue::Colour2,
    text::StyleValue::Gradient, text::StyleValue::Direction,  text::StyleValue::Background,
    text::StyleValue::Size,     text::StyleValue::LineHeight, text::StyleValue::Bold};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    text::test::FakeFonts fonts;
    text::TextCore core(fonts);
    text::MessageDisplay& message = core.message;
    int64_t counters[4] = {};
    // The cast to uint32_t puts every code on one of the four counters, negative codes included.
    // For example, -1 becomes 4294967295, and 4294967295 % 4 = 3.
    message.set_input([&](int32_t code) { return counters[uint32_t(code) % 4]; });
    // Each side of the target is between 1 and 64 pixels.
    text::test::TestTarget target(1 + in.byte() % 64, 1 + in.byte() % 64);
    uint32_t now = 0;
    while (!in.done()) {
        switch (in.byte() % 10) {
        case 0:
            message.append_text(in.bytes());
            break;
        case 1:
            message.append_control(char(in.byte()));
            break;
        case 2:
            message.append_string(in.bytes());
            break;
        case 3:
            message.append_real(double(in.word()) / 7);
            break;
        case 4: {
            text::TextStyle& style = core.styles.slot(in.byte() % text::kStyleSlots);
            style.set(kValues[in.byte() % 9], in.word());
            // The byte's remainder is an int, so the font comes out as -1, 0 or 1.
            style.font = in.byte() % 3 - 1;
            break;
        }
        case 5:
            if (in.byte() % 2)
                message.set_text(in.bytes());
            else
                message.set_item_kinds(in.bytes());
            break;
        case 6:
            message.settings.mode = in.byte() % 3;
            message.settings.delay = in.word();
            message.settings.wait_click = in.byte() % 2;
            message.settings.wait_line_break = in.byte() % 2;
            message.settings.wait_page_clear = in.byte() % 2;
            break;
        case 7:
            // Before each step the input callback is given fresh values between 0 and 2, and the
            // clock moves forward by 0 to 255.
            for (int64_t& c : counters) c = in.byte() % 3;
            now += in.byte();
            // One step in eight, on average, gets no target.
            message.reveal_step(in.byte() % 8 ? &target : nullptr, now);
            break;
        case 8:
            if (in.byte() % 2)
                message.finish();
            else
                message.end_message();
            break;
        case 9: {
            fonts.ink = text::test::InkBox{in.byte(), in.byte(), in.byte(), in.byte()};
            // Any byte may select a style, and slot 0 is selected again afterwards, so later steps
            // start from it.
            core.styles.select(in.byte());
            core.draw_text(target, in.bytes(), in.word(), in.word(), in.byte() % 16);
            core.styles.select(0);
            break;
        }
        }
    }
    return 0;
}
