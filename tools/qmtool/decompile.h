// Expression code back to source: the infix expression that compiles to exactly the same bytes,
// or the {...} form when there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qmtool/expression.h"
#include "qmtool/symbols.h"

namespace qelmar::qmtool {

struct DecompileScope {
    const Symbols& symbols;
    int script = -1;
    // Label names (Shift-JIS) that a text literal may be written as (*NAME); null: none.
    const std::set<std::string>* labels = nullptr;
};

// The infix form of `code`, or nullopt when the code has none (odd encodings, "," operations,
// unbalanced code). The caller still checks that the text compiles back to the same bytes.
std::optional<std::string> decompile(const std::vector<uint8_t>& code, const DecompileScope& scope);

// The source of `code` that compiles back to exactly these bytes: the infix form when it does,
// else the {...} form. `operand` receives what the compiler makes of the source.
std::string expression_source(const std::vector<uint8_t>& code, const DecompileScope& scope,
                              Operand& operand);

// A name token for a text, when the text can be written as one (Shift-JIS in, UTF-8 out).
std::optional<std::string> name_token(const std::string& sjis);

} // namespace qelmar::qmtool
