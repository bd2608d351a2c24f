#include <gtest/gtest.h>

#include <set>
#include <string>

#include "writer/default_commands.h"

namespace qelmar::writer {
namespace {

const ArgumentDef& slot(std::string_view command, size_t s) {
    int code = command_code(command);
    EXPECT_GE(code, 0) << command;
    return default_command_definitions().at(size_t(code)).arguments.at(s);
}

TEST(DefaultCommands, OneDefinitionPerCommandCode) {
    EXPECT_EQ(default_command_definitions().size(), 119u);
}

TEST(DefaultCommands, NamesAreUniqueAndArgumentNamesUniquePerCommand) {
    std::set<std::string> commands;
    for (const CommandDef& c : default_command_definitions()) {
        EXPECT_FALSE(c.name.empty());
        EXPECT_TRUE(commands.insert(c.name).second) << "command " << c.name;
        std::set<std::string> arguments;
        for (const ArgumentDef& a : c.arguments) {
            EXPECT_FALSE(a.name.empty()) << c.name;
            EXPECT_TRUE(arguments.insert(a.name).second) << c.name << " argument " << a.name;
            EXPECT_LE(a.kind, kRaw) << c.name << " " << a.name;
            EXPECT_LE(a.range_class, 28) << c.name << " " << a.name;
            // Only numeric values are range-checked; other kinds carry class 0.
            if (a.kind != kNumeric) {
                EXPECT_EQ(a.range_class, 0) << c.name << " " << a.name;
            }
        }
    }
}

TEST(DefaultCommands, CommandCodeFindsNamesWithoutRegardToCase) {
    const auto& table = default_command_definitions();
    for (size_t code = 0; code < table.size(); ++code)
        EXPECT_EQ(command_code(table[code].name), int(code)) << table[code].name;
    EXPECT_EQ(command_code("LAYER"), 1);
    EXPECT_EQ(command_code("gosub"), 44);
    EXPECT_EQ(command_code("TextValue"), 110);
    EXPECT_EQ(command_code("WINDOW"), 103);
    EXPECT_EQ(command_code("NOSUCHCOMMAND"), -1);
    EXPECT_EQ(command_code(""), -1);
}

TEST(DefaultCommands, CallAndReturnSlots) {
    EXPECT_EQ(slot("GOSUB", 0).kind, kString); // label
    EXPECT_EQ(slot("GOSUB", 1).kind, kNumeric);
    EXPECT_EQ(slot("GOSUB", 16).kind, kNumeric);
    EXPECT_EQ(slot("GOSUB", 17).kind, kRaw); // real parameters are evaluated by the handler
    EXPECT_EQ(slot("GOSUB", 32).kind, kRaw);
    EXPECT_EQ(slot("GOSUB", 33).kind, kString);
    EXPECT_EQ(slot("GOSUB", 48).kind, kString);
    EXPECT_EQ(default_command_definitions()[44].arguments.size(), 49u);
    EXPECT_EQ(slot("RETURN", 15).kind, kNumeric);
    EXPECT_EQ(slot("RETURN", 16).kind, kRaw);
    EXPECT_EQ(slot("RETURN", 31).kind, kRaw);
    EXPECT_EQ(slot("RETURN", 32).kind, kString);
    EXPECT_EQ(default_command_definitions()[77].arguments.size(), 48u);
    // LOOP fetches its parameters: the record that carries the LOOPEND position is not evaluated.
    EXPECT_EQ(slot("LOOP", 1).kind, kRaw);
}

TEST(DefaultCommands, ThreadSlots) {
    EXPECT_EQ(slot("THREAD", 0).kind, kString);   // thread name
    EXPECT_EQ(slot("THREAD", 14).kind, kNumeric); // real thread parameter 1, fetched as integer
    EXPECT_EQ(slot("THREAD", 34).kind, kString);  // label
    EXPECT_EQ(slot("THREAD", 35).kind, kString);  // saved position
    EXPECT_EQ(slot("THREAD", 37).kind, kNumeric);
    EXPECT_EQ(slot("THREADGET", 19).kind, kNumeric);
}

TEST(DefaultCommands, OptionHasASwitchForEveryCommandCode) {
    const CommandDef& option = default_command_definitions()[15];
    EXPECT_EQ(option.name, "OPTION");
    ASSERT_EQ(option.arguments.size(), 121u);
    EXPECT_EQ(option.arguments[2].name, "LAYER"); // slot k + 1 switches command k
    for (const ArgumentDef& a : option.arguments) EXPECT_EQ(a.kind, kNumeric);
}

TEST(DefaultCommands, RangeClasses) {
    EXPECT_EQ(slot("FRAMERATE", 0).range_class, 2); // a rate of 0 or below is refused
    EXPECT_EQ(slot("LAYER", 3).name, "OPACITY");
    EXPECT_EQ(slot("LAYER", 3).range_class, 12); // 0 to 256
    EXPECT_EQ(slot("LAYER", 32).range_class, 3); // keep-size flag 0 to 1
    EXPECT_EQ(slot("LAYER", 33).kind, kString);  // image file
    EXPECT_EQ(slot("SOUND", 10).name, "VOL");
    EXPECT_EQ(slot("SOUND", 10).range_class, 12);
    EXPECT_EQ(slot("TEXTSTYLE", 4).range_class, 25); // 24-bit colour
    EXPECT_EQ(slot("TEXTSTYLE", 7).range_class, 8);  // direction 0 to 8
    EXPECT_EQ(slot("WINDOW", 0).range_class, 28);    // window number 0 to 3
    EXPECT_EQ(slot("WINDOWHIDE", 0).range_class, 28);
    // Ranges that the handlers check themselves (with their own reports) are not refused early.
    EXPECT_EQ(slot("LAYER", 7).range_class, 0);    // width above 8192: the too-large message
    EXPECT_EQ(slot("LAYEROP", 16).range_class, 0); // target width: 101000 from the handler
    EXPECT_EQ(slot("LAYEROP", 9).kind, kRaw);
}

TEST(DefaultCommands, NamedSlotsFromTheCommandReference) {
    EXPECT_EQ(slot("SOUNDGET", 23).name, "VAR");
    EXPECT_EQ(slot("WINDOW", 25).name, "RESIZE");
    EXPECT_EQ(slot("EMOTE", 23).name, "VARTEXT");
    EXPECT_EQ(slot("CURSOR", 10).name, "IMAGE");
    EXPECT_EQ(slot("SAVE", 17).name, "STR4");
    EXPECT_EQ(slot("MENUSET", 1).name, "POPUP");
    EXPECT_EQ(slot("TRAYICON", 2).name, "ICON");
}

} // namespace
} // namespace qelmar::writer
