/*
 * Handlers of three script commands, bound into the command table by bind_calculation_commands.
 * Each handler fetches its command's parameters first and returns -1 when that fails. MATH picks
 * one function by the first selector given and evaluates its raw operands itself; ZOOMCALC reads
 * two variable arrays and writes four reals back into the second; SCRIPTINFO reports on the loaded
 * script list. Results go through the store helpers into the command's result element.
 */
#include "script/commands/calculation_commands.h"

#include <cmath>

#include "engine/engine.h"
#include "common/hash.h"
#include "common/numbers.h"
#include "script/results.h"

namespace qelmar::script {
namespace {

using format::Command;

// The first selector present wins, in this order.
constexpr int kMathSelectors[] = {4, 7, 10, 5, 8, 6, 9, 13, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21};

// A raw operand of MATH: the function evaluates it itself. An absent one evaluates to 0.
struct Operand {
    // Kept raw so that each function chooses its evaluator, real or integer, by the expression
    // type.
    std::span<const uint8_t> code;
    uint8_t type = 0;
};

Operand operand(const ParameterArea& p, int slot) {
    if (!p.given(slot)) return {};
    return {p.at(slot).code, p.at(slot).expression_type};
}

// Stores a computed real unless its evaluation failed (and reported).
int store_computed(Engine& e, ResultElement at, double value) {
    // A failing evaluation sets the quit flag rather than returning an error, so the flag is
    // checked here after the value was computed, and the value is then dropped.
    return e.run.quit ? -1 : store_real(e.script, at, value);
}

// low + (r mod (high - low + 1)) in unsigned 64-bit arithmetic, for the next generator output
// r; a range of all 2^64 values takes r as it is.
int64_t random_between(Mt19937& random, int64_t x, int64_t y) {
    // The bounds may come in either order. Example: x = 5 and y = 1 give low 1 and range 5, and r
    // = 12 yields 1 + 12 mod 5 = 3. For low = INT64_MIN and high = INT64_MAX the range wraps to 0.
    int64_t low = std::min(x, y), high = std::max(x, y);
    uint64_t range = uint64_t(high) - uint64_t(low) + 1;
    uint64_t r = random.next();
    return int64_t(uint64_t(low) + (range == 0 ? r : r % range));
}

int serve_math(Engine& e, int selector, ResultElement result) {
    const ParameterArea& p = e.script.params;
    Operand x = operand(p, 1), y = operand(p, 2);
    // Evaluates X with the evaluator of its own expression type; each case calls it once.
    auto real_x = [&] { return eval_real_of_type(e.script, x.code, x.type); };
    switch (selector) {
    // Sine and cosine evaluate X with real arithmetic whatever its type.
    case 4: return store_computed(e, result, std::sin(eval_real(e.script, x.code)));
    case 7: return store_computed(e, result, std::cos(eval_real(e.script, x.code)));
    case 10: return store_computed(e, result, std::tan(real_x()));
    case 5: return store_computed(e, result, std::asin(real_x()));
    case 8: return store_computed(e, result, std::acos(real_x()));
    case 6: return store_computed(e, result, std::sinh(real_x()));
    case 9: return store_computed(e, result, std::cosh(real_x()));
    case 13: return store_computed(e, result, std::tanh(real_x()));
    case 11: return store_computed(e, result, std::atan(real_x()));
    case 14: return store_computed(e, result, std::sqrt(real_x()));
    case 16: return store_computed(e, result, std::exp(real_x()));
    case 17: return store_computed(e, result, std::log(real_x()));
    case 18: return store_computed(e, result, std::log10(real_x()));
    case 12:
    case 19: {
        // X is evaluated before Y, and X is atan2's first argument and the base of pow.
        double a = real_x();
        double b = eval_real_of_type(e.script, y.code, y.type);
        return store_computed(e, result, selector == 12 ? std::atan2(a, b) : std::pow(a, b));
    }
    case 15:
        // Expression type 0 takes the integer absolute value; every other type the real one.
        if (x.type == 0) {
            int64_t v = eval_integer(e.script, x.code);
            return e.run.quit ? -1 : store_number(e.script, result, v < 0 ? wrap_neg(v) : v);
        }
        return store_computed(e, result, std::fabs(real_x()));
    case 20: {
        int64_t low = eval_number_of_type(e.script, x.code, x.type);
        int64_t high = eval_number_of_type(e.script, y.code, y.type);
        // Both bounds are evaluated before a failure is checked.
        if (e.run.quit) return -1;
        return store_number(e.script, result, random_between(e.script.random, low, high));
    }
    case 21: {
        // An absent parameter 3 hashes as empty text; the unsigned 32-bit CRC is widened, so the
        // stored number is never negative.
        std::string_view text = p.given(3) ? std::string_view(p.text(3)) : std::string_view();
        return store_number(e.script, result, int64_t(crc32(text)));
    }
    default: return 0;
    }
}

int math(Engine& e) {
    if (fetch_parameters(e.script, Command::Math) != 0) return -1;
    const ParameterArea& p = e.script.params;
    for (int selector : kMathSelectors)
        if (p.given(selector)) return serve_math(e, selector, result_element(e.script, 0));
    return 0;
}

// Zoom values are in hundredths of a doubling: adding 100 doubles the scale.
double zoom(double hundredths) { return std::pow(2.0, hundredths / 100); }

int zoom_calc(Engine& e) {
    if (fetch_parameters(e.script, Command::ZoomCalc) != 0) return -1;
    const ParameterArea& p = e.script.params;
    // Both array references are needed; without either one the command does nothing.
    if (!p.given(0) || !p.given(1)) return 0;
    const Variables& vars = e.script.variables;
    // Parameters 0 and 1 name an integer array and a real array; only their numbers are kept, and
    // the elements are read by index.
    int32_t ints = p.at(0).ref.number, reals = p.at(1).ref.number;
    auto I = [&](int k) { return double(vars.read_integer(ints, k)); };
    std::array<double, 31> R{};
    // Reals 3 to 30 are read, while R[0] to R[2] stay zero and unused. Integers 1, 2 and 4 to 7
    // steer the branches.
    for (int k = 3; k <= 30; ++k) R[size_t(k)] = vars.read_real(reals, k);
    // Elements 20 and 21 are used as fractions, so 50 becomes 0.5.
    R[20] /= 100;
    R[21] /= 100;

    std::array<double, 4> out;
    // Example for this branch: R[13] = 100, R[18] = 50 and R[16] = 200 give out[0] = 100 - 50 *
    // 200 / 100 = 0 and out[2] = 200.
    if (I(7) != 0) {
        out = {R[13] - R[18] * R[16] / 100, R[14] - R[19] * R[17] / 100, R[16], R[17]};
    } else {
        double a = R[3] + R[28], b = R[4] + R[29], k = R[5] + R[30];
        // Zoom factors come from summed hundredths: a sum of 100 makes v = 2, and a sum of -100
        // makes v = 0.5.
        double v = zoom(k + R[27] - R[8]), w = zoom(k + R[27] - R[15]);
        double x = I(5) * 0.5 + R[11] * R[20] + v * (R[6] - R[9] - R[20] * a);
        double y = I(6) * 0.5 + R[12] * R[21] + v * (R[7] - R[10] - R[21] * b);
        if (I(1) != I(2)) {
            x += v * R[9];
            y += v * R[10];
            if (I(4) != 0) {
                // This case recomputes w from R[24] instead of R[15].
                w = zoom(k + R[27] - R[24]);
                x += w * ((R[13] + R[22]) * R[20] - R[18] - R[25]);
                y += w * ((R[14] + R[23]) * R[21] - R[19] - R[26]);
            } else {
                x += w * (R[13] * R[20] - R[18]);
                y += w * (R[14] * R[21] - R[19]);
            }
        }
        out = {x + w * R[18] * (100 - R[16]) / 100, y + w * R[19] * (100 - R[17]) / 100,
               w * R[16], w * R[17]};
    }
    // Results go to reals 31 to 34 of the real array; the first failed store stops the rest.
    for (int k = 0; k < 4; ++k)
        if (store_real(e.script, {reals, 31 + k}, out[size_t(k)]) != 0) return -1;
    return 0;
}

int script_info(Engine& e) {
    const Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::ScriptInfo) != 0) return -1;
    const ParameterArea& p = rt.params;
    ResultElement result = result_element(e.script, 5);
    int64_t count = int64_t(rt.scripts.size());
    // n is 1-based: with 3 scripts loaded, n = 3 picks the last one, while n = 0 or n = 4 gives 0
    // or empty text.
    int64_t n = p.given(4) ? p.number(4) : 0;
    bool listed = n >= 1 && n <= count;
    // When several selectors are given, selector 1 wins over 2 and 2 wins over 0; the result goes
    // to result element 5.
    if (p.given(1)) return store_number(e.script, result, count);
    if (p.given(2)) return store_number(e.script, result, listed ? rt.script_values[size_t(n - 1)] : 0);
    if (p.given(0)) return store_text(e.script, result, listed ? rt.script_paths[size_t(n - 1)] : "");
    // Selector 3 asks for the animated-model host, which this engine does not load.
    return store_number(e.script, result, 0);
}

} // namespace

// Binds MATH, ZOOMCALC and SCRIPTINFO; other codes keep whatever the table already holds.
void bind_calculation_commands(CommandTable& table) {
    table.bind(Command::Math, math);
    table.bind(Command::ZoomCalc, zoom_calc);
    table.bind(Command::ScriptInfo, script_info);
}

} // namespace qelmar::script
