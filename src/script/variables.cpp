/*
 * Keeps script variables as flat arrays of integers, reals or texts, whose element count is the
 * product of their dimensions. The fill functions size a variable through prepare and set every
 * element to one value. Reads and writes convert between integer and real elements, truncating
 * reals, and keep texts apart from numbers. Reads of missing variables or elements give 0, 0.0 or
 * an empty view. Writes to them are dropped but still succeed, while a write of the wrong kind
 * returns false.
 */
#include "script/variables.h"

#include "common/numbers.h"

namespace qelmar::script {

// The count is the product of up to eight dimension sizes, or 1 for a variable with no dimensions;
// sizes 10 and 20 give 200. The limit is checked after each multiplication, so the product never
// passes kMaxElements times one int32 size, and any count over the limit comes back as
// kMaxElements + 1.
int64_t Variables::count_of(const Variable& v) {
    int64_t count = 1;
    for (int d = 0; d < v.dimension_count && d < 8; ++d) {
        int32_t size = v.dimensions[size_t(d)];
        // A negative size would let indexes compared as unsigned numbers pass the bounds test.
        if (size <= 0) return 0;
        count *= size;
        if (count > kMaxElements) return kMaxElements + 1;
    }
    return count;
}

// Returns 0, or 101100 for too many elements and 101110 for none; on either error the variable is
// left untouched.
int Variables::prepare(Variable& v, uint8_t type) {
    int64_t count = count_of(v);
    if (count > kMaxElements) return 101100;
    if (count <= 0) return 101110;
    // Storage of the same type is reused: assigning a whole variable again does not allocate.
    if (v.type != type) {
        v.integers = {};
        v.reals = {};
        v.texts = {};
    }
    v.type = type;
    v.element_count = count;
    return 0;
}

int Variables::fill_integer(int32_t number, int64_t value) {
    Variable& v = at(number);
    if (int e = prepare(v, kInteger)) return e;
    // assign resizes the storage to the new element count, growing or shrinking it.
    v.integers.assign(size_t(v.element_count), value);
    return 0;
}

int Variables::fill_real(int32_t number, double value) {
    Variable& v = at(number);
    if (int e = prepare(v, kReal)) return e;
    v.reals.assign(size_t(v.element_count), value);
    return 0;
}

int Variables::fill_text(int32_t number, std::string_view value) {
    Variable& v = at(number);
    if (int e = prepare(v, kString)) return e;
    v.texts.resize(size_t(v.element_count));
    // Each element gets at most kMaxElementText bytes of the value.
    for (std::string& text : v.texts) text.assign(value.substr(0, kMaxElementText));
    return 0;
}

int64_t Variables::read_integer(int32_t number, int64_t element) const {
    if (!exists(number)) return 0;
    const Variable& v = at(number);
    if (!v.has(element)) return 0;
    if (v.type == kInteger) return v.integers[size_t(element)];
    // Reals are truncated by truncate_to_int64; a text variable reads as 0.
    if (v.type == kReal) return truncate_to_int64(v.reals[size_t(element)]);
    return 0;
}

double Variables::read_real(int32_t number, int64_t element) const {
    if (!exists(number)) return 0;
    const Variable& v = at(number);
    if (!v.has(element)) return 0;
    if (v.type == kInteger) return double(v.integers[size_t(element)]);
    if (v.type == kReal) return v.reals[size_t(element)];
    return 0;
}

std::string_view Variables::read_text(int32_t number, int64_t element) const {
    if (!exists(number)) return {};
    const Variable& v = at(number);
    if (v.type != kString || !v.has(element)) return {};
    return v.texts[size_t(element)];
}

// Returns false only when a number is written into a text variable; a missing variable or an
// out-of-range element drops the value and returns true.
bool Variables::write_integer(int32_t number, int64_t element, int64_t value) {
    if (!exists(number)) return true;
    Variable& v = at(number);
    if (v.type == kString) return false;
    if (!v.has(element)) return true;
    if (v.type == kInteger) v.integers[size_t(element)] = value;
    else if (v.type == kReal) v.reals[size_t(element)] = double(value);
    return true;
}

bool Variables::write_real(int32_t number, int64_t element, double value) {
    if (!exists(number)) return true;
    Variable& v = at(number);
    if (v.type == kString) return false;
    if (!v.has(element)) return true;
    if (v.type == kInteger) v.integers[size_t(element)] = truncate_to_int64(value);
    else if (v.type == kReal) v.reals[size_t(element)] = value;
    return true;
}

// Returns false only for an existing variable that does not hold texts; a missing variable or an
// out-of-range element drops the value.
bool Variables::write_text(int32_t number, int64_t element, std::string_view value) {
    if (!exists(number)) return true;
    Variable& v = at(number);
    if (v.type != kString) return false;
    if (!v.has(element)) return true;
    // Assigning into the existing string keeps its buffer: texts of similar length do not
    // allocate again.
    v.texts[size_t(element)].assign(value.substr(0, kMaxElementText));
    return true;
}

} // namespace qelmar::script
