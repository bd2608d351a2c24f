#include "graphics/commands/text_commands.h"

#include <optional>

#include "common/byte_reader.h"
#include "engine/engine.h"
#include "graphics/layers.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::text {
namespace {

using format::Command;
using format::SystemVariable;
using graphics::LayerRecord;
using script::ParameterArea;

std::string_view parameter_name(const Engine& e, Command command, int slot) {
    const auto& arguments = e.script.command(command).arguments;
    return size_t(slot) < arguments.size() ? std::string_view(arguments[size_t(slot)].name) : "";
}

// 0 when font number `number` exists; otherwise its range report (command, parameter, value).
int check_font_number(Engine& e, Command command, int slot, int64_t number) {
    const int code = text_core(e).styles.check_font_number(number);
    if (code == 0) return 0;
    FormatArgs args{e.script.command_name(command), parameter_name(e, command, slot), number};
    if (code == 101010) args.push_back(int64_t(1)); // the lowest font number
    return script::report_here(e.script, code, args);
}

int report_if(Engine& e, int code) {
    return code ? script::report_here(e.script, code) : 0;
}

int set_style(Engine& e, TextStyles& styles) {
    const ParameterArea& p = e.script.params;
    if (p.given(0)) styles.select(p.number(0));
    if (p.given(1)) {
        const int64_t number =
            script::apply_operator(p.at(1).assignment, styles.current().font + 1, p.number(1));
        if (check_font_number(e, Command::TextStyle, 1, number) != 0) return -1;
        styles.select_font_number(number);
    }
    if (p.given(2)) styles.select_font(p.text(2));
    // Parameters 3 to 11 are the style values in their order.
    TextStyle& style = styles.current();
    for (int slot = 3; slot <= 11; ++slot) {
        if (!p.given(slot)) continue;
        const auto value = StyleValue(slot - 3);
        style.set(value,
                  script::apply_operator(p.at(slot).assignment, style.get(value), p.number(slot)));
    }
    return 0;
}

// TEXTSTYLE: values of a style slot; slot 0 is the current one again afterwards.
int text_style(Engine& e) {
    if (script::fetch_parameters(e.script, Command::TextStyle) != 0) return -1;
    TextStyles& styles = text_core(e).styles;
    const int status = set_style(e, styles);
    styles.select(0);
    return status;
}

// TEXTGET's selectors in the order they are served.
constexpr int kTextGetSelectors[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 1, 13};

int text_get(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::TextGet) != 0) return -1;
    const ParameterArea& p = rt.params;
    const script::ResultElement result = script::result_element(rt, 18);
    TextCore& text = text_core(e);
    const TextStyle& style = text.styles.message_style();
    int selector = 0;
    for (int s : kTextGetSelectors) {
        if (p.given(s)) {
            selector = s;
            break;
        }
    }
    // Font count, face name and script flag answer only a value of 1.
    const bool one = selector != 0 && p.number(selector) == 1;
    const int64_t font = p.given(0) ? p.number(0) : style.font + 1;
    int64_t value = 0;
    switch (selector) {
    case 11:
        if (one) value = int64_t(text.styles.fonts().size());
        break;
    case 14:
    case 15: {
        const GlyphResult glyph = text.measure(p.given(17) ? p.text(17) : "");
        if (glyph.report) return script::report_here(rt, glyph.report);
        value = selector == 14 ? glyph.advance : glyph.height;
        break;
    }
    case 1:
    case 13:
        if (!one) break;
        if (check_font_number(e, Command::TextGet, 0, font) != 0) return -1;
        if (selector == 1)
            return script::store_text(rt, result, text.styles.fonts()[size_t(font - 1)].name);
        value = text.styles.fonts()[size_t(font - 1)].script_flag;
        break;
    default:
        // Selectors 2 to 10 are the style values in their order.
        if (selector >= 2 && selector <= 10) value = style.get(StyleValue(selector - 2));
        break;
    }
    return script::store_number(rt, result, value);
}

// TEXT: the literal text, each character with the message style of the moment.
int text_command(Engine& e) {
    if (script::fetch_parameters(e.script, Command::Text) != 0) return -1;
    const ParameterArea& p = e.script.params;
    return report_if(e, text_core(e).message.append_text(p.given(0) ? p.text(0) : ""));
}

// TEXTVALUE: the value of the expression, computed as its expression type says.
int text_value(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::TextValue) != 0) return -1;
    const ParameterArea& p = rt.params;
    if (!p.given(0)) return 0;
    const script::Parameter& value = p.at(0);
    MessageDisplay& message = text_core(e).message;
    int code = 0;
    switch (value.expression_type) {
    case 2: {
        const double real = script::eval_real(rt, value.code);
        if (rt.run.quit) return -1;
        code = message.append_real(real);
        break;
    }
    case 3:
    case 4: {
        std::string text;
        script::eval_text_of_type(rt, value.code, value.expression_type, text);
        if (rt.run.quit) return -1;
        code = message.append_string(text);
        break;
    }
    default: {
        const int64_t integer = script::eval_integer(rt, value.code);
        if (rt.run.quit) return -1;
        code = message.append_integer(integer);
        break;
    }
    }
    return report_if(e, code);
}

// The target layer of TEXTSET: the leaf the path names. The old target's record loses its flag
// first, and with it the message its target, so that no target is left without its flag.
int set_target(Engine& e, const std::string& name) {
    script::Runtime& rt = e.script;
    const ResolvedPath path = resolve_object_path(name, e.layers.folder, false);
    if (path.space_error) return script::report_here(rt, 100242, {path.path});
    if (e.message_target) {
        if (LayerRecord* old = graphics::layer_of(*e.message_target)) old->text_target = false;
        e.message_target = nullptr;
    }
    ObjectNode* leaf = e.layers.find(path.path, NodeKind::Leaf);
    LayerRecord* layer = leaf ? graphics::layer_of(*leaf) : nullptr;
    if (!layer)
        return script::report_here(rt, 101250, {rt.command_name(Command::TextSet), path.path});
    layer->text_target = true;
    e.message_target = leaf;
    return 0;
}

// The control items that TEXTSET appends, by parameter slot, after its click wait.
struct ControlSlot {
    int slot;
    char kind;
};
constexpr ControlSlot kControlSlots[] = {
    {11, kLineBreak}, {12, kPageClear}, {13, kLineBreakAlt}, {14, kPageClearAlt}};

int text_set(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::TextSet) != 0) return -1;
    const ParameterArea& p = rt.params;
    MessageDisplay& message = text_core(e).message;
    MessageSettings& settings = message.settings;
    if (p.given(0) && set_target(e, p.text(0)) != 0) return -1;
    if (p.given(1)) settings.mode = uint8_t(p.number(1));
    for (int k = 0; k < 4; ++k) {
        if (p.given(2 + k))
            settings.advance_codes[size_t(k)] = settings.input_code(p.number(2 + k));
        if (p.given(6 + k)) settings.skip_codes[size_t(k)] = settings.input_code(p.number(6 + k));
    }
    if (p.given(10)) settings.delay = int32_t(p.low32(10));
    auto asks = [&](int slot) { return p.given(slot) && p.number(slot) == 1; };
    if (asks(15)) {
        if (const int code = message.append_control(kClickWait))
            return script::report_here(rt, code);
        // The thread yields at the click wait; the rest of the instruction is not carried out.
        if (settings.mode != 0) return 1;
    }
    for (const ControlSlot& c : kControlSlots)
        if (asks(c.slot))
            if (const int code = message.append_control(c.kind))
                return script::report_here(rt, code);
    if (asks(16)) message.finish();
    if (p.given(17)) settings.wait_line_break = int32_t(p.low32(17));
    if (p.given(18)) settings.wait_page_clear = int32_t(p.low32(18));
    if (p.given(19)) settings.wait_click = int32_t(p.low32(19));
    return 0;
}

// TEXTSETGET's selectors 1 to 7.
int text_set_get(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::TextSetGet) != 0) return -1;
    const ParameterArea& p = rt.params;
    const MessageDisplay& message = text_core(e).message;
    const MessageSettings& settings = message.settings;
    const int64_t values[] = {int8_t(settings.mode),    message.cursor_x(),
                              message.cursor_y(),       message.waiting() ? 1 : 0,
                              settings.wait_line_break, settings.wait_page_clear,
                              settings.wait_click};
    for (int selector = 1; selector <= 7; ++selector)
        if (p.given(selector))
            return script::store_number(rt, script::result_element(rt, 8), values[selector - 1]);
    return 0;
}

// TEXTWAIT: ends the message and lets the thread wait until the display releases it. The first
// eight bytes of its argument record identify the message.
int text_wait(Engine& e) {
    script::Runtime& rt = e.script;
    script::ThreadRecord& thread = *rt.current.thread;
    if (rt.current.argument_count > 0 && thread.script) {
        const script::ArgumentRecord record = thread.script->argument(rt.current.instruction, 0);
        thread.message_position = {int32_t(load_le32(record.p)), int32_t(load_le32(record.p + 4))};
    }
    if (report_if(e, text_core(e).message.end_message()) != 0) return -1;
    thread.message_wait = 1;
    return 1;
}

void bind_message_variables(script::SystemVariables& v) {
    using A = const script::SystemAccess&;
    // Reading needs no text core: before the first text command the message is empty. Texts
    // longer than an expression's text slot are cut by the evaluator.
    v.bind(
        SystemVariable::MessageText,
        [](Engine& e, A, std::string& out) {
            if (e.text) out = e.text->message.text();
            return true;
        },
        [](Engine& e, A, std::string_view value) { text_core(e).message.set_text(value); });
    v.bind(
        SystemVariable::MessageItems,
        [](Engine& e, A, std::string& out) {
            if (e.text) out = e.text->message.item_kinds();
            return true;
        },
        [](Engine& e, A, std::string_view value) { text_core(e).message.set_item_kinds(value); });
}

} // namespace

void bind_text(script::CommandTable& table, script::SystemVariables& variables) {
    table.bind(Command::TextStyle, text_style);
    table.bind(Command::TextGet, text_get);
    table.bind(Command::Text, text_command);
    table.bind(Command::TextValue, text_value);
    table.bind(Command::TextSet, text_set);
    table.bind(Command::TextSetGet, text_set_get);
    table.bind(Command::TextWait, text_wait);
    bind_message_variables(variables);
}

TextCore& text_core(Engine& e) {
    if (!e.text) {
        if (!e.fonts) e.fonts = platform::make_system_fonts();
        e.text = std::make_unique<TextCore>(*e.fonts);
        // Codes outside the input codes are never pressed.
        e.text->message.set_input([&codes = e.input.codes](int32_t code) {
            return input::InputCounters::valid(code) ? codes.counter(code) : int64_t(0);
        });
    }
    return *e.text;
}

void step_message(Engine& e, script::ThreadRecord& t) {
    ObjectNode* node = e.message_target;
    LayerRecord* layer = node ? graphics::layer_of(*node) : nullptr;
    std::optional<LayerTextTarget> target;
    if (layer) target.emplace(*node, *layer);
    const RevealResult result =
        text_core(e).message.reveal_step(target ? &*target : nullptr, e.clock->now());
    if (target) target->mark_if_drawn();
    if (result.report) {
        // The report names the TEXTWAIT the thread waits behind.
        e.script.current.instruction = t.instruction_pointer - 1;
        script::report_here(e.script, result.report);
    }
    if (result.released) t.message_wait = 0;
}

void forget_message_target(Engine& e, const ObjectNode& gone) {
    LayerRecord* layer = graphics::layer_of(gone);
    if (!layer || !layer->text_target) return;
    layer->text_target = false;
    e.message_target = nullptr;
}

} // namespace qelmar::text
