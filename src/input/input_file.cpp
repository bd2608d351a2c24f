/*
 * Reads, checks and writes the lines of the input-file format, and hands a checked file out event
 * by event. parse_input_line strips the comment and blanks, reads the frame number and event name,
 * then parse_arguments checks the argument count and ranges for that event type; format_input_line
 * writes the same form back, escaping text the way unescape_text reads it. InputScript::parse
 * checks every line and the frame order before returning, then read_next parses lazily from
 * position_ and keeps one event ahead in next_ for next_due. read_input_file loads the text, and
 * apply_joystick keeps the scripted joystick state.
 */
#include "input/input_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace qelmar::input {
namespace {

// Carriage return counts as a blank, so a CRLF line, split only at '\n', loses its '\r' when
// trimmed.
constexpr std::string_view kSpace = " \t\r";

struct EventName {
    EventType type;
    std::string_view name;
};
// Each type needs exactly one entry: parsing keeps the last matching name, and format_input_line
// appends every name whose type matches.
constexpr EventName kEventNames[] = {
    {EventType::KeyDown, "key-down"},
    {EventType::KeyUp, "key-up"},
    {EventType::MouseMove, "mouse-move"},
    {EventType::MouseDown, "mouse-down"},
    {EventType::MouseUp, "mouse-up"},
    {EventType::MouseWheel, "mouse-wheel"},
    {EventType::JoyButton, "joy-button"},
    {EventType::JoyAxis, "joy-axis"},
    {EventType::Text, "text"},
    {EventType::Close, "close"},
};

struct ButtonName {
    int button;
    std::string_view name;
};
// The numbers match the mouse button codes, with 3 unused.
constexpr ButtonName kButtonNames[] = {
    {1, "left"}, {2, "right"}, {4, "middle"}, {5, "x1"}, {6, "x2"}};

std::string_view trim(std::string_view s) {
    size_t a = s.find_first_not_of(kSpace);
    if (a == std::string_view::npos) return {};
    // find_last_not_of cannot return npos here, because a non-blank was found at `a`.
    return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

// The line without its comment: from the first `#` that no backslash escapes.
std::string_view without_comment(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Skipping the escaped character keeps `\#` in the line; a trailing backslash only steps
        // past the end.
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '#')
            return line.substr(0, i);
    }
    return line;
}

// Splits off the first word of `rest`.
std::string_view next_word(std::string_view& rest) {
    // Trimming first means an empty word signals that no words are left. For example, "  12
    // key-down 0x41" yields "12" and leaves " key-down 0x41".
    rest = trim(rest);
    size_t end = rest.find_first_of(kSpace);
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

// A whole word as an integer: decimal with an optional sign, or (when allowed) 0x and hexadecimal.
bool parse_integer(std::string_view word, int64_t& out, bool hexadecimal = false) {
    int base = 10;
    // The size check leaves a bare "0x" as decimal, so it fails. For example, "0x41" becomes "41"
    // in base 16, which is 65.
    if (hexadecimal && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    // from_chars must consume the whole word, so "12ab" is rejected, as are an empty word and a
    // leading plus.
    if (word.empty() || word[0] == '+') return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out, base);
    return ec == std::errc() && end == word.data() + word.size();
}

std::string quoted(std::string_view word) {
    return "'" + std::string(word) + "'";
}

// Whole UTF-8 sequences only, and no control characters.
bool valid_text(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. A stray continuation byte or 0xF8 and above gives 0.
        size_t length = c < 0x80             ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (length == 0 || i + length > s.size()) return false;
        // 0x7F >> length keeps the lead byte's payload bits (0x1F, 0x0F, 0x07). For example, C3 A9
        // gives 0x03 << 6 | 0x29 = 0xE9.
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            uint8_t t = uint8_t(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            code = code << 6 | (t & 0x3F);
        }
        // No overlong forms, surrogates or values beyond Unicode.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by length, so the overlong C0 80, which decodes to 0 (below 0x80),
        // is rejected.
        if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// The text argument: `\s` is a space, `\#` a number sign, `\\` a backslash.
bool unescape_text(std::string_view s, std::string& out, std::string& error) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            continue;
        }
        // A backslash at the end gives 0, which falls through to the unknown-escape error.
        char e = i + 1 < s.size() ? s[++i] : 0;
        if (e == 's')
            out.push_back(' ');
        else if (e == '#' || e == '\\')
            out.push_back(e);
        else {
            error = "unknown escape in the text (\\s, \\# and \\\\ are known)";
            return false;
        }
    }
    // The argument was trimmed before this, so text made only of blanks ends up empty; outer
    // spaces have to be written as \s.
    if (out.empty()) {
        error = "text needs the typed text";
        return false;
    }
    if (!valid_text(out)) {
        error = "the text is not UTF-8 without control characters";
        return false;
    }
    return true;
}

// Reads the arguments of `out.type` from `rest`.
bool parse_arguments(std::string_view rest, InputEvent& out, std::string& error) {
    // Text takes the rest of the line as one argument, so inner spaces survive instead of
    // splitting words.
    if (out.type == EventType::Text) return unescape_text(trim(rest), out.text, error);
    std::vector<std::string_view> args;
    // Every word is collected; `expect` then rejects too few or too many.
    for (std::string_view w = next_word(rest); !w.empty(); w = next_word(rest)) args.push_back(w);
    auto expect = [&](size_t count, const char* usage) {
        if (args.size() == count) return true;
        error = std::string("expected ") + usage;
        return false;
    };
    auto number = [&](std::string_view word, int64_t low, int64_t high, const char* what,
                      int64_t& value, bool hexadecimal = false) {
        // Both bounds are inclusive, and the error names the offending word.
        if (parse_integer(word, value, hexadecimal) && value >= low && value <= high) return true;
        error = std::string(what) + " " + quoted(word) + " is not a number from " +
                std::to_string(low) + " to " + std::to_string(high);
        return false;
    };
    int64_t a = 0, b = 0, c = 0;
    switch (out.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
        // Only the key number accepts hexadecimal, so 0x41 and 65 mean the same key.
        if (!expect(1, "one virtual-key number") ||
            !number(args[0], 1, 255, "virtual-key number", a, true))
            return false;
        out.key = int(a);
        return true;
    case EventType::MouseMove:
        if (!expect(2, "X Y") || !number(args[0], -kMaxCoordinate, kMaxCoordinate, "x", a) ||
            !number(args[1], -kMaxCoordinate, kMaxCoordinate, "y", b))
            return false;
        out.x = int(a);
        out.y = int(b);
        return true;
    case EventType::MouseDown:
    case EventType::MouseUp:
        if (!expect(1, "a button: left, right, middle, x1 or x2")) return false;
        for (const auto& [button, name] : kButtonNames)
            if (args[0] == name) out.button = button;
        // out.button was zeroed by parse_input_line, so 0 here means that no name matched.
        if (out.button == 0)
            error = "unknown button " + quoted(args[0]) + " (left, right, middle, x1, x2)";
        return out.button != 0;
    case EventType::MouseWheel:
        if (!expect(1, "a number of notches") ||
            !number(args[0], -kMaxWheelNotches, kMaxWheelNotches, "notches", a))
            return false;
        out.notches = int(a);
        return true;
    case EventType::JoyButton:
        if (!expect(3, "J B down|up") || !number(args[0], 0, kJoystickCount - 1, "joystick", a) ||
            !number(args[1], 1, kJoystickButtons, "button", b))
            return false;
        if (args[2] != "down" && args[2] != "up") {
            error = "expected down or up, not " + quoted(args[2]);
            return false;
        }
        out.joystick = int(a);
        out.button = int(b);
        out.down = args[2] == "down";
        return true;
    case EventType::JoyAxis:
        if (!expect(3, "J x|y VALUE") || !number(args[0], 0, kJoystickCount - 1, "joystick", a))
            return false;
        if (args[1] != "x" && args[1] != "y") {
            error = "expected the axis x or y, not " + quoted(args[1]);
            return false;
        }
        if (!number(args[2], 0, 65535, "position", c)) return false;
        out.joystick = int(a);
        out.y_axis = args[1] == "y";
        out.value = uint32_t(c);
        return true;
    case EventType::Text:
        // Not reached, because Text returns at the top; the fall-through below gives false.
        break; // read above
    case EventType::Close:
        return expect(0, "no arguments after close");
    }
    return false;
}

} // namespace

LineKind parse_input_line(std::string_view line, InputEvent& out, std::string& error) {
    std::string_view rest = trim(without_comment(line));
    if (rest.empty()) return LineKind::Empty;
    // Resetting clears fields left from an earlier line, which matters when read_next reuses next_
    // and for the button check.
    out = InputEvent{};
    std::string_view frame = next_word(rest);
    std::string_view name = next_word(rest);
    // The target is unsigned, so from_chars takes no minus sign and a negative frame is an error.
    auto [end, ec] = std::from_chars(frame.data(), frame.data() + frame.size(), out.frame);
    if (ec != std::errc() || end != frame.data() + frame.size()) {
        error = "a line starts with its frame number, not " + quoted(frame);
        return LineKind::Error;
    }
    if (name.empty()) {
        error = "the event is missing after the frame number";
        return LineKind::Error;
    }
    const EventName* known = nullptr;
    // A linear search with no early exit; names are unique, so at most one entry matches.
    for (const auto& e : kEventNames)
        if (e.name == name) known = &e;
    if (!known) {
        error = "unknown event " + quoted(name);
        return LineKind::Error;
    }
    out.type = known->type;
    return parse_arguments(rest, out, error) ? LineKind::Event : LineKind::Error;
}

// Writes the inverse of parse_input_line: the frame, the event name, then the arguments for that
// type.
std::string format_input_line(const InputEvent& e) {
    std::string line = std::to_string(e.frame) + " ";
    for (const auto& [type, name] : kEventNames)
        if (type == e.type) line += name;
    auto button_name = [](int button) {
        for (const auto& [b, name] : kButtonNames)
            if (b == button) return name;
        // Only a button outside the table gets "?", a line that parsing would reject.
        return std::string_view("?");
    };
    switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
        line += " " + std::to_string(e.key);
        break;
    case EventType::MouseMove:
        line += " " + std::to_string(e.x) + " " + std::to_string(e.y);
        break;
    case EventType::MouseDown:
    case EventType::MouseUp:
        line += " " + std::string(button_name(e.button));
        break;
    case EventType::MouseWheel:
        line += " " + std::to_string(e.notches);
        break;
    case EventType::JoyButton:
        line += " " + std::to_string(e.joystick) + " " + std::to_string(e.button) +
                (e.down ? " down" : " up");
        break;
    case EventType::JoyAxis:
        line +=
            " " + std::to_string(e.joystick) + (e.y_axis ? " y " : " x ") + std::to_string(e.value);
        break;
    case EventType::Text:
        line += " ";
        // Space, '#' and backslash are escaped so the text reads back unchanged. For example, "a
        // b#" is written as a\sb\#.
        for (char c : e.text) {
            if (c == ' ')
                line += "\\s";
            else if (c == '#' || c == '\\')
                line += {'\\', c};
            else
                line.push_back(c);
        }
        break;
    case EventType::Close:
        break;
    }
    return line;
}

// Every line is checked before any event is served, so replay never meets a malformed line.
// error.line counts from 1.
std::unique_ptr<InputScript> InputScript::parse(std::string text, InputFileError& error) {
    std::unique_ptr<InputScript> script(new InputScript(std::move(text)));
    std::string_view all = script->text_;
    uint64_t last_frame = 0;
    size_t number = 0;
    for (size_t start = 0; start < all.size(); ++number) {
        // For a last line without a line break, find gives npos and min turns it into the text's
        // end.
        size_t end = std::min(all.find('\n', start), all.size());
        InputEvent event;
        LineKind kind = parse_input_line(all.substr(start, end - start), event, error.message);
        start = end + 1;
        if (kind == LineKind::Empty) continue;
        // Equal frames are allowed and only a decrease fails. For example, frame 3 after frame 5
        // reports the line with frame 3.
        if (kind == LineKind::Event && event.frame < last_frame)
            error.message = "frame " + std::to_string(event.frame) + " comes after frame " +
                            std::to_string(last_frame) + ": the lines go in frame order";
        if (kind == LineKind::Error || event.frame < last_frame) {
            error.line = number + 1;
            return nullptr;
        }
        last_frame = event.frame;
    }
    // Primes next_ so that the first next_due can compare frames at once.
    script->read_next();
    return script;
}

bool InputScript::read_next() {
    std::string_view all = text_;
    std::string unused;
    has_next_ = false;
    // Empty and comment lines are skipped. Parse errors cannot occur after parse, so their message
    // is discarded.
    while (!has_next_ && position_ < all.size()) {
        size_t end = std::min(all.find('\n', position_), all.size());
        has_next_ = parse_input_line(all.substr(position_, end - position_), next_, unused) ==
                    LineKind::Event;
        position_ = end + 1;
    }
    return has_next_;
}

bool InputScript::next_due(uint64_t frame, InputEvent& out) {
    // Returns at most one event per call, so the caller loops until false. Events from earlier
    // frames still due are also handed out.
    if (!has_next_ || next_.frame > frame) return false;
    out = std::move(next_);
    read_next();
    return true;
}

void InputScript::apply_joystick(const InputEvent& e) {
    // parse limits joystick to 0..15, which keeps this index inside joysticks_.
    platform::JoystickReading& j = joysticks_[size_t(e.joystick)];
    if (e.type == EventType::JoyAxis)
        (e.y_axis ? j.y : j.x) = e.value;
    else if (e.type == EventType::JoyButton) {
        // Button 1 is bit 0, so a button from 1 to 32 fits the 32-bit mask.
        uint32_t bit = 1u << (e.button - 1);
        j.buttons = e.down ? j.buttons | bit : j.buttons & ~bit;
    }
}

bool read_input_file(const std::string& path, std::string& text, std::string& error) {
    // Binary mode keeps the bytes as they are; a '\r' is later removed by trim.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read the file";
        return false;
    }
    text.clear();
    error.clear();
    char buffer[65536];
    size_t n;
    // Reading stops once the text exceeds the limit. A file of exactly 64 MiB reads to the end,
    // and a larger one stops after the chunk that crosses the limit, without reading the rest.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= kMaxInputFileSize)
        text.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        error = "cannot read the file";
    else if (text.size() > kMaxInputFileSize)
        error = "the file is larger than " + std::to_string(kMaxInputFileSize >> 20) + " MiB";
    return error.empty();
}

} // namespace qelmar::input
