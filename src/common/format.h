// A printf-style formatter for message templates that come from game files: every conversion
// takes the next typed argument, so a template that does not match its arguments can never read
// past them or crash; it only prints odd text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar {

struct FormatArg {
    enum class Kind { Integer, Real, Text } kind;
    int64_t integer = 0;
    double real = 0;
    std::string text;

    FormatArg(int v) : kind(Kind::Integer), integer(v) {}
    FormatArg(int64_t v) : kind(Kind::Integer), integer(v) {}
    FormatArg(uint32_t v) : kind(Kind::Integer), integer(v) {}
    FormatArg(double v) : kind(Kind::Real), real(v) {}
    FormatArg(std::string_view v) : kind(Kind::Text), text(v) {}
    FormatArg(const std::string& v) : kind(Kind::Text), text(v) {}
    FormatArg(const char* v) : kind(Kind::Text), text(v) {}
};

using FormatArgs = std::vector<FormatArg>;

// Formats `templ` with `args`. Conversions: d i u x X o c s e E f g G and %%, with flags, width,
// precision and the length modifiers h hh l ll I64 I32 z j t L. Without a 64-bit modifier an
// integer conversion uses the argument's low 32 bits, as a 32-bit printf would. The result is cut
// at `limit` bytes (never inside a double-byte character).
std::string format_message(std::string_view templ, const FormatArgs& args, size_t limit = 1023);

} // namespace qelmar
