#include "script_programs.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "support/test_engine.h"
#include "format/command_definitions.h"

namespace qelmar::fuzz {
namespace {

using format::Expr;

// Scripts may loop for ever without yielding (an endless LOOP, a GOTO to itself). Here a run
// ends after a budget of instructions, counted through the check the runtime makes every 1024
// instructions of a thread that does not yield.
constexpr int kBudgetChecks = 20;

int& checks_left() {
    static int left = 0;
    return left;
}

void count_instructions(Engine& e) {
    if (--checks_left() <= 0) e.run.quit = 1;
}

// The input, read a byte at a time; 0 once it is used up.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    bool empty() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_, pos_ = 0;
};

const char* const kCommands[] = {
    "GOTO",     "GOSUB",   "RETURN",    "IF",        "ELSE",     "IFSKIP",   "IFBREAK",
    "IFREDO",   "IFEND",   "LOOP",      "BREAK",     "CONTINUE", "LOOPEND",  "WAIT",
    "OPTION",   "LABELGET", "THREAD",   "THREADEND", "THREADGET", "MATH",    "ZOOMCALC",
    "SCRIPTINFO", "LET",   "END",
};
const char* const kLabels[] = {"L0", "L1", "L2", "L3", "NONE"};
const char* const kThreads[] = {"T0", "T1", "SYSTEM", "g/T2", "x/", "a/b c", ""};

struct Variables {
    int integer, real, text, array;
};

// A saved-position text: the header, then letters (mostly "a" to "p") and a script path.
std::string position_text(Input& in) {
    std::string text("\1\2\3\4\5\6\7\10", 8);
    size_t letters = in.byte() % 160;
    for (size_t i = 0; i < letters; ++i) text.push_back(char('a' + in.byte() % 17));
    text += in.byte() % 2 ? "main.qms" : "script1.qms";
    return text;
}

Expr value(Input& in, const Variables& v) {
    switch (in.byte() % 9) {
    case 0: return Expr::integer(int8_t(in.byte()));
    case 1: return Expr::integer(int64_t(int32_t(in.word())));
    case 2: return Expr::text(kLabels[in.byte() % std::size(kLabels)]);
    case 3: return Expr::text(kThreads[in.byte() % std::size(kThreads)]);
    case 4: return Expr::variable(v.integer);
    case 5: return Expr::variable(v.real);
    case 6: return Expr::variable(v.text); // THREADGET leaves saved positions here
    case 7: return Expr::element(v.array, {in.byte() % 40});
    default: return Expr::text(position_text(in));
    }
}

// An instruction number near the script, now and then far outside it.
uint32_t instruction_number(Input& in) { return in.byte() % 8 == 0 ? in.word() : in.byte() % 40u; }

format::Argument argument(Input& in, const Variables& v, size_t slots) {
    format::Argument a;
    a.slot = uint8_t(in.byte() % (slots + 2));
    a.type = uint8_t(1 + in.byte() % 4);
    a.assignment = uint8_t(in.byte() % 5);
    if (in.byte() % 4 == 0) a.number_field = instruction_number(in);
    else a.code = value(in, v);
    return a;
}

void add_instruction(Input& in, test::GameBuilder& b, uint16_t script, const Variables& v) {
    const char* name = kCommands[in.byte() % std::size(kCommands)];
    uint8_t code = uint8_t(format::command_of_name(name));
    std::vector<format::Argument> arguments;
    std::string_view command = name;
    if ((command == "IF" || command == "ELSE" || command == "LOOP") && in.byte() % 2) {
        // The compiler's layout: a condition or count, then instruction numbers.
        arguments.push_back(test::arg(0, value(in, v)));
        for (int k = command == "IF" ? 2 : 1; k > 0; --k) arguments.push_back(test::number_arg(uint8_t(arguments.size()), instruction_number(in)));
    } else {
        size_t slots = format::default_command_definitions()[code].arguments.size();
        for (int k = in.byte() % 5; k > 0; --k) arguments.push_back(argument(in, v, slots));
    }
    b.add(code, std::move(arguments), uint8_t(in.byte() % 20), script);
}

uint8_t depth(Input& in) { return in.byte() % 8 == 0 ? in.byte() : in.byte() % 4; }

// The game every program starts from. Every input loads all of it again, so it is small: the
// default definitions of the commands programs use (the others keep only their names), a sample
// of the system variables, a small window.
struct BaseGame {
    test::GameBuilder builder;
    Variables variables{};
    BaseGame() {
        format::Game& g = builder.game;
        g.commands = format::default_command_definitions();
        for (size_t code = 0; code < g.commands.size(); ++code)
            if (std::none_of(std::begin(kCommands), std::end(kCommands), [&](const char* name) {
                    return format::command_of_name(name) == int(code);
                }))
                g.commands[code].arguments.clear();
        g.config.width = 128;
        g.config.height = 16;
        std::erase_if(g.variables, [](const format::VariableDecl& v) {
            return v.number % 16 != 0 && !(v.number >= 48 && v.number <= 70);
        });
        variables = {builder.global(1), builder.global(2), builder.global(3), builder.global(1, {40})};
    }
};

} // namespace

void prepare_engine(Engine& e) {
    e.reporter.set_printing(false);
    e.settings.worker_limit = 1;
}

void run_script_program(const uint8_t* data, size_t size) {
    static const BaseGame base;
    Input in(data, size);
    test::GameBuilder b = base.builder;
    const Variables& v = base.variables;
    for (uint16_t script : {0, 1}) {
        for (int n = 1 + in.byte() % 24; n > 0 && !in.empty(); --n) add_instruction(in, b, script, v);
        b.script(script);
    }
    b.script(2).code.push_back({}); // listed, but its file is removed below
    for (const char* label : {"L0", "L1", "L2", "L3"})
        b.label(label, int32_t(in.byte() % 30), uint16_t(in.byte() % 3), depth(in), depth(in));
    auto files = format::encode_game(b.game);
    files.erase("qmbin/qmt00002.qbn");

    test::TestEngine engine(std::move(files), b.game.key);
    Engine& e = engine.engine();
    prepare_engine(e);
    if (engine.start() != 0) return;
    checks_left() = kBudgetChecks;
    e.script.outside_check = count_instructions;
    engine.run(5);
}

} // namespace qelmar::fuzz
