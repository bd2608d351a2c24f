/*
 * Builds the unpacked form of a saved variable and checks one read back. `saved_whole` and
 * `saved_element` copy a script variable's type, dimensions and values into a `SavedVariable`,
 * then set its byte count through `data_bytes`. `read_saved_variable` reads through the shared
 * field list, which uses `element_count` to know how many values to expect.
 */
#include "persistence/save_format.h"

#include "script/variables.h"

namespace qelmar::persistence {

uint64_t SavedVariable::element_count() const {
    constexpr uint64_t kCeiling = uint64_t(1) << 40;
    uint64_t count = 1;
    // Each dimension multiplies the count: {3, 4} gives 12, no dimensions give 1, and any zero
    // size gives 0.
    for (uint32_t size : dimensions) count = std::min(count * size, kCeiling);
    return count;
}

namespace {

SavedVariable header_of(const script::Variable& v) {
    SavedVariable s;
    s.type = v.type;
    return s;
}

// The byte count of the data: 8 per number, 4 + length per text.
uint32_t data_bytes(const SavedVariable& s) {
    uint64_t bytes = 8 * (s.integers.size() + s.reals.size());
    for (const std::string& t : s.texts) bytes += 4 + t.size();
    // The count is clamped to fit the 32-bit `byte_count` field.
    return uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
}

} // namespace

SavedVariable saved_whole(const script::Variable& v) {
    SavedVariable s = header_of(v);
    // Dimensions past the eighth are not stored.
    for (int k = 0; k < v.dimension_count && k < kMaxDimensions; ++k)
        s.dimensions.push_back(uint32_t(v.dimensions[size_t(k)]));
    switch (v.type) {
    case script::kInteger:
        s.integers = v.integers;
        break;
    case script::kReal:
        s.reals = v.reals;
        break;
    case script::kString:
        s.texts = v.texts;
        break;
    default:
        break;
    }
    s.byte_count = data_bytes(s);
    return s;
}

SavedVariable saved_element(const script::Variable& v, int64_t element) {
    SavedVariable s = header_of(v);
    // An element outside the variable still yields one value, the default of its type, so the
    // block always holds exactly one.
    bool inside = v.has(element);
    size_t at = inside ? size_t(element) : 0;
    switch (v.type) {
    case script::kInteger:
        s.integers = {inside && at < v.integers.size() ? v.integers[at] : 0};
        break;
    case script::kReal:
        s.reals = {inside && at < v.reals.size() ? v.reals[at] : 0.0};
        break;
    case script::kString:
        s.texts = {inside && at < v.texts.size() ? v.texts[at] : std::string()};
        break;
    default:
        break;
    }
    s.byte_count = data_bytes(s);
    return s;
}

ReadVariable read_saved_variable(std::span<const uint8_t> unpacked) {
    ReadVariable r;
    BinaryIn in(unpacked);
    saved_variable_fields(in, r.value);
    const SavedVariable& v = r.value;
    // Values start after type, dimension count and byte count (4 bytes each) plus 4 per dimension:
    // with two dimensions, 20.
    size_t values_start = 12 + 4 * v.dimensions.size();
    // The read must have used every byte, and the values read must span exactly `byte_count`
    // bytes; a type outside 1 to 3 reads no values.
    r.data_ok = in.at_end() && v.type >= 1 && v.type <= 3 &&
                v.dimensions.size() <= size_t(kMaxDimensions) &&
                in.position() - values_start == v.byte_count;
    return r;
}

bool picture_alpha(const PictureHeader& h) {
    // The alpha flag counts only when the tag equals the one a default `PictureHeader` holds.
    return h.tag == PictureHeader{}.tag && h.alpha != 0;
}

} // namespace qelmar::persistence
