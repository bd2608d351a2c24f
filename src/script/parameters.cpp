/*
 * Turns the current instruction's argument records into the parameter area that command handlers
 * read, and gives the arithmetic behind relative numeric parameters. fetch_parameters walks the
 * records in order, stores each at its position and maps its slot back to that position, evaluates
 * numeric and text arguments as the command definition says, and checks each against its range
 * class through check_range_class. The first failing check is reported at the script position and
 * ends the fetch. The apply_operator functions are separate helpers for handlers whose parameter
 * carries an operator.
 */
#include "script/parameters.h"

#include <algorithm>

#include "common/numbers.h"
#include "script/report.h"
#include "script/runtime.h"

namespace qelmar::script {

// Returns 0 or the report code, filling minimum and maximum only for the codes whose report shows
// them. Most classes check only the low 32 bits of the value as an unsigned number.
int check_range_class(uint8_t range_class, int64_t v, int main_width, int main_height,
                      int64_t& minimum, int64_t& maximum) {
    // Indexed by range class; rows 0 to 2 are never read because classes 1 and 2 are handled first
    // and class 0 is accepted without a check.
    static constexpr std::array<std::array<int32_t, 2>, 24> kRanges = {{
        {0, 0},    {0, 0},    {0, 0},    {0, 1},    {0, 2},    {0, 3},   {1, 3},    {0, 4},
        {0, 8},    {1, 8},    {0, 15},   {0, 18},   {0, 256},  {1, 256}, {0, 512},  {0, 1024},
        {1, 1024}, {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192},
    }};
    uint32_t low = uint32_t(uint64_t(v));
    switch (range_class) {
    // Classes 1 and 2 have a lower bound only, 0 or 1. For example class 2 with v = 0 gives
    // minimum 1 and code 101010.
    case 1:
    case 2:
        minimum = range_class - 1;
        return v >= minimum ? 0 : 101010;
    // Accepts a low word of 0 to 0xFFFFFF, and also 0xFFFFFFFF (that is, -1), because adding 1
    // wraps it to 0. Class 25 does not accept -1.
    case 24: return low + 1u <= 0x1000000u ? 0 : 101020;
    case 25: return low <= 0xFFFFFFu ? 0 : 101030;
    case 26:
    case 27:
        minimum = 0;
        // The bound follows the main window's logical size. With a width of 640, class 26 accepts
        // 0 to 639; -1 becomes 0xFFFFFFFF and fails.
        maximum = (range_class == 26 ? main_width : main_height) - 1;
        return low <= uint32_t(maximum) ? 0 : 101000;
    case 28:
        maximum = 3;
        // Checks the full 64-bit value, with a separate code for each side.
        return v < 0 ? 101220 : v >= 4 ? 101210 : 0;
    default:
        // Class 0 and every class above 28 are accepted unchecked.
        if (range_class < 3 || range_class > 23) return 0;
        minimum = kRanges[range_class][0];
        maximum = kRanges[range_class][1];
        // Compared as unsigned 32-bit numbers: a negative value fails.
        return low - uint32_t(minimum) <= uint32_t(maximum - minimum) ? 0 : 101000;
    }
}

// Each argument record i (1 to n) fills positions_[i], and map_[slot] = i. Position 0 stays unused
// so that a map value of 0 means "not given".
int fetch_parameters(Runtime& rt, format::Command command, bool gosub) {
    ParameterArea& area = rt.params;
    const ThreadRecord& t = *rt.current.thread;
    const LoadedScript& script = *t.script;
    const format::CommandDef& def = rt.command(command);
    // Clearing the map makes slots from the previous instruction read as not given.
    area.map_.fill(0);
    int n = rt.current.argument_count;
    area.count_ = n;
    for (int i = 1; i <= n; ++i) {
        ArgumentRecord record = script.argument(rt.current.instruction, i - 1);
        Parameter& p = area.positions_[size_t(i)];
        p.slot = record.slot();
        p.expression_type = record.expression_type();
        p.assignment = record.assignment();
        p.code = script.code(record);
        // When two records name the same slot, the later one wins the map.
        area.map_[p.slot] = uint8_t(i);
        const format::ArgumentDef* arg =
            p.slot < def.arguments.size() ? &def.arguments[p.slot] : nullptr;
        // A slot that the command definition does not list is recorded, but it is neither
        // evaluated nor range-checked.
        if (!arg) continue;
        switch (arg->kind) {
        case format::kNumeric:
            p.number = eval_number_of_type(rt, p.code, p.expression_type);
            p.ref = rt.eval.ref;
            break;
        case format::kString:
            if (p.text.capacity() < kTextSize) p.text.reserve(kTextSize);
            // Under gosub, text arguments are evaluated as expression type 3 whatever their own
            // type.
            eval_text_of_type(rt, p.code, gosub ? 3 : p.expression_type, p.text);
            p.ref = rt.eval.ref;
            break;
        default: break; // raw: the handler evaluates the code itself
        }
        // Evaluation errors set the quit flag and have already reported, so returning here avoids
        // a second report.
        if (rt.run.quit) return -1; // the evaluation reported
        int64_t minimum = 0, maximum = 0;
        int code = check_range_class(arg->range_class, p.number, rt.window_width,
                                     rt.window_height, minimum, maximum);
        if (code == 0) continue;
        // The report arguments are the command name, the argument name and the value, followed by
        // the bounds that code shows. For example 101000 adds minimum and maximum, and 101210 adds
        // the maximum 3.
        FormatArgs args{def.name, arg->name, p.number};
        if (code == 101000) args.insert(args.end(), {minimum, maximum});
        else if (code == 101010) args.push_back(minimum);
        else if (code == 101210) args.push_back(int64_t(3));
        return report_here(rt, code, args);
    }
    return 0;
}

// op 0, and any op above 4, returns value unchanged (a plain set). Dividing by 0 leaves current as
// it was.
int64_t apply_operator(uint8_t op, int64_t current, int64_t value) {
    switch (op) {
    case 1: return wrap_add(current, value);
    case 2: return wrap_sub(current, value);
    case 3: return wrap_mul(current, value);
    case 4: return value == 0 ? current : wrap_div(current, value);
    default: return value;
    }
}

// Only subtract, multiply and divide are clamped. For example op 2 with current 5, value 10 and
// minimum 0 gives -5, which is raised to 0.
int64_t apply_operator_min(uint8_t op, int64_t current, int64_t value, int64_t minimum) {
    int64_t r = apply_operator(op, current, value);
    return op >= 2 && op <= 4 ? std::max(r, minimum) : r;
}

// Add clamps at the maximum, subtract at the minimum, and multiply and divide at both. For example
// op 1 with current 250, value 10 and maximum 255 gives 255.
int64_t apply_operator_min_max(uint8_t op, int64_t current, int64_t value, int64_t minimum,
                               int64_t maximum) {
    int64_t r = apply_operator(op, current, value);
    switch (op) {
    case 1: return std::min(r, maximum);
    case 2: return std::max(r, minimum);
    case 3:
    case 4: return std::min(std::max(r, minimum), maximum);
    default: return r;
    }
}

} // namespace qelmar::script
