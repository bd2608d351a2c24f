// The comma-separated texts that FILEREAD reads into string arrays, and its count of their
// fields. A line break ends a line even inside quotes; a comma outside both kinds of quote ends a
// field; quote characters stay in the field; blanks and tabs in front of a field are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::persistence {

inline constexpr size_t kMaxFieldBytes = 4095;

// The elements FILEREAD stores, in order (each cut to 4095 bytes). The text is read with a line
// break appended, so a last line without one still ends, and one with one is followed by an
// empty line. A line with commas stores every field; a line without any but blanks stores one
// empty text; a line with other content and no comma stores nothing.
std::vector<std::string> read_fields(std::string_view text);

// FILEREAD's count: 1 (2 when the text starts with a comma), one for each comma outside quotes,
// and at each line break one for a line with commas and one for a line without content.
int64_t count_fields(std::string_view text);

} // namespace qelmar::persistence
