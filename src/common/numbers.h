// Number conversions with the results of the engine's 32-bit x86 build, defined for every input.
#pragma once

#include <cmath>
#include <cstdint>

namespace qelmar {

// A double truncated toward zero; NaN and values outside the 64-bit range give INT64_MIN, the
// "integer indefinite" value of the processor's conversion.
inline int64_t truncate_to_int64(double d) {
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(d);
}

// Wrapping 64-bit arithmetic.
inline int64_t wrap_add(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t wrap_sub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t wrap_mul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t wrap_neg(int64_t a) { return int64_t(0 - uint64_t(a)); }
// Truncating division; the one overflowing case (INT64_MIN / -1) wraps.
inline int64_t wrap_div(int64_t a, int64_t b) { return b == -1 ? wrap_neg(a) : a / b; }
inline int64_t wrap_rem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
// Division rounding toward minus infinity (b ≠ 0, no overflow).
inline int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

} // namespace qelmar
