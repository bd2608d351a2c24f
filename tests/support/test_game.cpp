/*
 * Builds small games in the compiled-file model for tests. test_commands defines all 119 command
 * codes with placeholder names and fills in argument slots for the codes the tests use.
 * GameBuilder starts from those definitions, the system variables, script 0 and a SYSTEM_START
 * label at instruction 0, then appends variables, instructions and labels. arg, number_arg and
 * instruction build records directly, and run_qelmar runs the qelmar program on a written folder.
 */
#include "support/test_game.h"

#include "format/system_variables.h"

namespace qelmar::test {
namespace {

// The three helpers differ in the second field: 0 for numeric, 1 for text, 2 for raw; only numeric
// takes a range class.
format::ArgumentDef numeric(std::string name, uint8_t range_class = 0) {
    return {std::move(name), 0, range_class};
}
format::ArgumentDef text(std::string name) { return {std::move(name), 1, 0}; }
format::ArgumentDef raw(std::string name) { return {std::move(name), 2, 0}; }

} // namespace

std::vector<format::CommandDef> test_commands() {
    std::vector<format::CommandDef> c(119);
    // Codes left unset keep a name such as "C7" and no argument slots.
    for (size_t k = 0; k < c.size(); ++k) c[k].name = "C" + std::to_string(k);
    c[kNop].name = "NOP";
    // 29 slots, with slot k named Ck and given range class k, from 0 to 28.
    for (int k = 0; k <= 28; ++k) c[kNop].arguments.push_back(numeric("C" + std::to_string(k), uint8_t(k)));
    c[kEnd] = {"END", {numeric("RESTART")}};
    c[kFramerate] = {"FRAMERATE", {numeric("RATE"), numeric("SKIP")}};
    c[kGoto] = {"GOTO", {text("LABEL")}};
    c[kGosub].name = "GOSUB";
    c[kGosub].arguments.push_back(text("LABEL"));
    // GOSUB has 49 slots: LABEL at 0, I1 to I16 at 1 to 16, R1 to R16 at 17 to 32, and S1 to S16
    // at 33 to 48. RETURN below has the same slots without LABEL, from 0.
    for (int k = 1; k <= 16; ++k) c[kGosub].arguments.push_back(numeric("I" + std::to_string(k)));
    for (int k = 1; k <= 16; ++k) c[kGosub].arguments.push_back(raw("R" + std::to_string(k)));
    for (int k = 1; k <= 16; ++k) c[kGosub].arguments.push_back(text("S" + std::to_string(k)));
    c[kReturn].name = "RETURN";
    for (int k = 1; k <= 16; ++k) c[kReturn].arguments.push_back(numeric("I" + std::to_string(k)));
    for (int k = 1; k <= 16; ++k) c[kReturn].arguments.push_back(raw("R" + std::to_string(k)));
    for (int k = 1; k <= 16; ++k) c[kReturn].arguments.push_back(text("S" + std::to_string(k)));
    c[kIf] = {"IF", {raw("CONDITION"), raw("NEXT"), raw("END")}};
    c[kIfEnd] = {"IFEND", {}};
    c[kLoop] = {"LOOP", {numeric("COUNT"), raw("END")}};
    c[kLoopEnd] = {"LOOPEND", {}};
    c[kWait] = {"WAIT", {numeric("FRAMES"), numeric("MS")}};
    // INT, REAL and STR share the NAME and VALUE slots; only their names differ.
    for (uint8_t code : {kInt, kReal, kStr}) c[code].arguments = {raw("NAME"), raw("VALUE")};
    c[kInt].name = "INT";
    c[kReal].name = "REAL";
    c[kStr].name = "STR";
    c[kLet] = {"LET", {raw("TARGET"), raw("VALUE")}};
    c[kVarop].name = "VAROP";
    // 17 named slots (RESET is slot 16) come first, so RESETk lands at slot k, from 17 to 28.
    for (const char* name : {"SOURCE", "DEST", "BYTES", "CHARS", "START", "COUNT", "CONVERT",
                             "UPPER", "UPPERMB", "LOWER", "LOWERMB", "FULL", "HALF", "RESIZE",
                             "INSERT", "DELETE", "RESET"})
        c[kVarop].arguments.push_back(numeric(name));
    for (int k = 17; k <= 28; ++k) c[kVarop].arguments.push_back(numeric("RESET" + std::to_string(k)));
    c[kVarinfo].name = "VARINFO";
    for (const char* name : {"VAR", "DEST", "TYPE", "FIRSTBYTE", "DIMS", "DIM1", "DIM2", "DIM3",
                             "DIM4", "DIM5", "DIM6", "DIM7", "DIM8", "LENGTH", "SEARCH", "INTVAL",
                             "REALVAL"})
        c[kVarinfo].arguments.push_back(numeric(name));
    // TEXTVAL is slot 17, the only text slot, and FROM is slot 18.
    c[kVarinfo].arguments.push_back(text("TEXTVAL"));
    c[kVarinfo].arguments.push_back(numeric("FROM"));
    return c;
}

GameBuilder::GameBuilder() {
    game.commands = test_commands();
    game.config.title = "test";
    format::declare_system_variables(game);
    // Script 0 is created before the label, which points at instruction 0 even though no
    // instruction exists yet.
    script(0);
    label("SYSTEM_START", 0);
}

format::Script& GameBuilder::script(uint16_t number) {
    // The reference points into game.scripts; a later call that creates a script may reallocate
    // and invalidate it.
    for (auto& s : game.scripts)
        if (s.number == number) return s;
    format::Script s;
    s.number = number;
    // Script 0 is main.qms; others are script<n>.qms, so script 3 is script3.qms.
    s.path = number == 0 ? "main.qms" : "script" + std::to_string(number) + ".qms";
    game.scripts.push_back(s);
    return game.scripts.back();
}

int GameBuilder::global(uint8_t type, std::vector<uint32_t> dims, int64_t integer, double real,
                        Expr text) {
    format::VariableDecl v;
    // Numbers count up from next_variable, 1000 by default, one per call, and are stored in 16
    // bits.
    v.number = uint16_t(next_variable++);
    v.type = type;
    v.dims = std::move(dims);
    v.integer = integer;
    v.real = real;
    v.text = std::move(text);
    game.variables.push_back(v);
    return v.number;
}

int GameBuilder::add(uint8_t command, std::vector<Argument> arguments, uint8_t flag,
                     uint16_t number) {
    format::Script& s = script(number);
    format::Instruction ins;
    ins.command = command;
    ins.flag = flag;
    ins.arguments = std::move(arguments);
    s.code.push_back(std::move(ins));
    // The index is the instruction's position within that script, not in the whole game.
    return int(s.code.size()) - 1;
}

int GameBuilder::let(Expr target, Expr value, uint8_t assignment, uint8_t value_type,
                     uint16_t number) {
    // The target goes in slot 0 with type 1 and the given assignment, and the value in slot 1 with
    // value_type.
    return add(kLet, {arg(0, std::move(target), 1, assignment), arg(1, std::move(value), value_type)},
               0, number);
}

void GameBuilder::label(const std::string& name, int32_t instruction, uint16_t number,
                        uint8_t if_depth, uint8_t loop_depth) {
    game.labels.push_back({name, instruction, number, if_depth, loop_depth, std::nullopt});
}

void GameBuilder::write(const std::filesystem::path& folder) const { format::write_game(game, folder); }

Argument arg(uint8_t slot, Expr code, uint8_t type, uint8_t assignment) {
    Argument a;
    a.slot = slot;
    a.type = type;
    a.assignment = assignment;
    a.code = std::move(code);
    return a;
}

Argument number_arg(uint8_t slot, uint32_t value, uint8_t type) {
    Argument a;
    a.slot = slot;
    a.type = type;
    // No code is set; the number travels in number_field alone.
    a.number_field = value;
    return a;
}

format::Instruction instruction(uint8_t command, std::vector<Argument> arguments, int32_t line,
                                uint8_t flag) {
    format::Instruction i;
    i.command = command;
    i.arguments = std::move(arguments);
    i.line = line;
    i.flag = flag;
    return i;
}

ProcessResult run_qelmar(const std::filesystem::path& game, int frames,
                         std::vector<std::string> extra) {
    // QELMAR_BINARY comes from the build as a path to the program; extra options follow the fixed
    // ones, and the game folder always comes last.
    std::vector<std::string> args = {QELMAR_BINARY, "--headless", "--virtual-time", "--frames",
                                     std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(game.string());
    // Runs in this process's working folder with the inherited environment unchanged.
    return run_process(args);
}

} // namespace qelmar::test
