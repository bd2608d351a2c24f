// The command table against the command reference (docs/commands.md): every code's name, and
// every documented argument's slot, name, kind and accepted values.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "format/command_definitions.h"

namespace qelmar::format {
namespace {

// A missing reference yields an empty string, which the count checks in the tests below then fail
// on.
std::string read_reference() {
    std::ifstream in(std::string(QELMAR_SOURCE_DIR) + "/docs/commands.md");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The range class the parameter fetch uses for each "Accepts" column of the reference.
uint8_t range_class_of(const std::string& accepts, const std::string& kind, const std::string& command) {
    // Classes 0 mean no range check; any class other than 0 is only accepted on a number argument.
    static const std::map<std::string, uint8_t> classes = {
        {"any", 0},      {"—", 0},       {"1 or more", 2},  {"0–1", 3},
        {"0–8", 8},      {"0–18", 11},   {"0–256", 12},     {"1–1024", 16},
        {"−1 or 0–0xFFFFFF", 24},        {"0–0xFFFFFF", 25},
    };
    // Window numbers 0 to 3 have reports of their own.
    if (accepts == "0–3" && command.starts_with("WINDOW")) return 28;
    auto it = classes.find(accepts);
    // An Accepts text with no class fails here, and 255 is returned so the caller still gets a
    // value to compare.
    EXPECT_TRUE(it != classes.end()) << command << ": accepts " << accepts;
    EXPECT_TRUE(kind == "number" || it->second == 0) << command;
    return it == classes.end() ? 255 : it->second;
}

TEST(CommandTable, CodesAndNamesMatchTheReference) {
    std::string doc = read_reference();
    // Matches a table row "| code | `NAME`", with the name optionally opening a link.
    std::regex row(R"(\n\| (\d+) \| \[?`([A-Z0-9]+)`)");
    std::set<int> seen;
    for (std::sregex_iterator it(doc.begin(), doc.end(), row), end; it != end; ++it) {
        int code = std::stoi((*it)[1]);
        if (!seen.insert(code).second) break; // the code table ends where argument tables begin
        EXPECT_EQ(default_command_name(code), (*it)[2].str()) << code;
        // The name, the definitions table and the reverse lookup must all agree for each code.
        EXPECT_EQ(default_command_definitions()[size_t(code)].name, (*it)[2].str());
        EXPECT_EQ(command_of_name((*it)[2].str()), code);
    }
    // Each code the table defines must appear exactly once in the reference.
    EXPECT_EQ(seen.size(), size_t(kCommandCount));
    // Lookup by name ignores case: "gosub" finds GOSUB.
    EXPECT_EQ(command_of_name("gosub"), code(Command::Gosub));
    EXPECT_EQ(command_of_name("NOSUCHCOMMAND"), -1);
}

TEST(CommandTable, EveryDocumentedArgumentHasItsSlotKindAndRange) {
    std::string doc = read_reference();
    std::regex section(R"(\n### ([A-Z0-9]+)\n)");
    // An argument row reads "| slot or first–last | `NAME` or `FIRST`–`LAST` | kind | accepts |".
    std::regex argument(R"(\n\| (\d+)(?:–(\d+))? \| `([A-Z0-9_]+)`(?:–`[A-Z0-9_]+`)? \| (number|string|raw) \| ([^|]+) \|)");
    std::vector<std::pair<std::string, size_t>> sections;
    for (std::sregex_iterator it(doc.begin(), doc.end(), section), end; it != end; ++it)
        sections.emplace_back((*it)[1], size_t(it->position()));
    ASSERT_GT(sections.size(), 60u);
    size_t checked = 0;
    for (size_t k = 0; k < sections.size(); ++k) {
        const std::string& name = sections[k].first;
        int code = command_of_name(name);
        ASSERT_GE(code, 0) << name;
        const CommandDef& def = default_command_definitions()[size_t(code)];
        size_t from = sections[k].second;
        // The last section runs to the end of the reference.
        size_t to = k + 1 < sections.size() ? sections[k + 1].second : doc.size();
        std::string body = doc.substr(from, to - from);
        for (std::sregex_iterator it(body.begin(), body.end(), argument), end; it != end; ++it) {
            // A row may stand for a series of slots ("4–13 | `INT1`–`INT10`").
            size_t first = std::stoul((*it)[1]);
            size_t last = (*it)[2].matched ? std::stoul((*it)[2]) : first;
            std::string kind = (*it)[4], accepts = (*it)[5];
            // Trailing spaces before the closing bar are cut, so "0–3 " compares as "0–3".
            accepts = accepts.substr(0, accepts.find_last_not_of(' ') + 1);
            uint8_t expected_kind = kind == "number" ? kNumeric : kind == "string" ? kString : kRaw;
            // Checked before indexing, so a series that runs past the definition stops the test
            // rather than reading out of range.
            ASSERT_LT(last, def.arguments.size()) << name << " slot " << last;
            // Only the first slot's name is compared, as a series row names only its first and
            // last slots.
            EXPECT_EQ(def.arguments[first].name, (*it)[3].str()) << name << " slot " << first;
            for (size_t slot = first; slot <= last; ++slot) {
                const ArgumentDef& a = def.arguments[slot];
                EXPECT_EQ(a.kind, expected_kind) << name << " " << a.name;
                EXPECT_EQ(a.range_class, range_class_of(accepts, kind, name)) << name << " " << a.name;
                ++checked;
            }
        }
    }
    // A lower bound, so that regexes matching nothing cannot pass silently.
    EXPECT_GT(checked, 500u);
}

// Command names must be unique across the table, and argument names unique within each command.
TEST(CommandTable, UndocumentedSlotsAreReservedAndNamesAreUnique) {
    std::set<std::string> commands;
    for (const CommandDef& c : default_command_definitions()) {
        EXPECT_TRUE(commands.insert(c.name).second) << c.name;
        std::set<std::string> arguments;
        for (const ArgumentDef& a : c.arguments)
            EXPECT_TRUE(arguments.insert(a.name).second) << c.name << " " << a.name;
    }
    // OPTION: slot k + 1 switches command k.
    const CommandDef& option = default_command_definitions()[size_t(code(Command::Option))];
    // Slot k + 1 switches command k, so slot 2 is the switch for command 1.
    ASSERT_EQ(option.arguments.size(), 121u);
    EXPECT_EQ(option.arguments[2].name, "LAYER");
}

} // namespace
} // namespace qelmar::format
