// FILEREAD's fields and its count of them.
#include <gtest/gtest.h>

#include "persistence/text_fields.h"

namespace qelmar::persistence {
namespace {

struct Case {
    const char* text;
    std::vector<std::string> fields;
    int64_t count;
};

TEST(TextFields, LinesFieldsQuotesAndBlanks) {
    const Case cases[] = {
        // Three lines: a line with a comma stores its fields, "c" alone nothing, the empty line an
        // empty text, and the end after the last line break one more.
        {"a,b\r\nc\r\n\r\n", {"a", "b", "", ""}, 4},
        {"x, y\r\n", {"x", "y", ""}, 3},          // blanks in front are dropped
        {"a ,  b  \n", {"a ", "b  ", ""}, 3},     // blanks behind stay
        {"\"a,b\",c\n", {"\"a,b\"", "c", ""}, 3}, // quotes stay in the field
        {"'a,b',c", {"'a,b'", "c"}, 2},
        {"", {""}, 1},
        {",x", {"", "", "x"}, 3},              // a leading comma: one more
        {"abc\r\nd,e", {"d", "e"}, 2},         // a line without a comma: nothing
        {"a,b\rc,d", {"a", "b", "c", "d"}, 4}, // a lone CR ends a line
        {"  \n", {"", ""}, 2},                 // blanks are no content
        {"a,\n", {"a", "", ""}, 3},            // an empty last field
        {"\"a\nb\",c", {"b\"", "c"}, 2},       // a line break ends a line in quotes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_fields(c.text), c.fields);
        EXPECT_EQ(count_fields(c.text), c.count);
    }
}

TEST(TextFields, FieldsAreCutTo4095Bytes) {
    std::string long_field(5000, 'z');
    auto fields = read_fields(long_field + ",\x82\xa0");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], std::string(4095, 'z'));
    EXPECT_EQ(fields[1], "\x82\xa0");
}

} // namespace
} // namespace qelmar::persistence
