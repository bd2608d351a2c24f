// A variable table for the save tests, and reading blocks out of save images.
#pragma once

#include <gtest/gtest.h>

#include "persistence/restore.h"
#include "persistence/save_data.h"
#include "script/variables.h"
#include "support/save_writer.h"

namespace qelmar::test {

using saves::Bytes;

// Owns the script variables the save tests write from and restore into; reset(1100) runs before
// any declare, and the tests use numbers 1000 to 1004.
struct VariableTable {
    script::Variables vars;
    VariableTable() { vars.reset(1100); }

    // Sets kind and dimensions, then fills values by type; returning the variable lets a test
    // assign its values at once, as in declare(1000, kInteger, {2, 3}).integers = {...}.
    script::Variable& declare(int32_t number, uint8_t type, std::vector<int32_t> dims = {},
                              uint8_t kind = 0) {
        script::Variable& v = vars.at(number);
        v.kind = kind;
        v.dimension_count = int8_t(dims.size());
        // Zeroing first means a later declare with fewer dimensions leaves no stale sizes behind.
        v.dimensions.fill(0);
        for (size_t k = 0; k < dims.size(); ++k) v.dimensions[k] = dims[k];
        if (type == script::kInteger) vars.fill_integer(number, 0);
        if (type == script::kReal) vars.fill_real(number, 0);
        if (type == script::kString) vars.fill_text(number, "");
        return v;
    }
};

// Compares type and the three value stores only; kind and dimensions are not compared.
inline bool same_values(const script::Variable& a, const script::Variable& b) {
    return a.type == b.type && a.integers == b.integers && a.reals == b.reals && a.texts == b.texts;
}

// Reads block `block` of a save image.
inline persistence::Outcome read(const Bytes& image, int block, persistence::StoredBlock& out) {
    persistence::MemorySource source(image);
    return persistence::read_block(source, block, out);
}

// Text streamed after failed expectations, with the message shown as its integer value.
inline std::string describe(const persistence::Outcome& o) {
    return "code " + std::to_string(o.code) + ", message " + std::to_string(int(o.message));
}

} // namespace qelmar::test
