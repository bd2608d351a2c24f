// The compiler refuses what the engine's loaders refuse (counts, sizes and ranges of the compiled
// files), with the place in the source, and accepts everything up to those limits.
#include <gtest/gtest.h>

#include <map>

#include "format/compiled_files.h"
#include "qmtool/compiler.h"
#include "support/process.h"

namespace qelmar::qmtool {
namespace {

// The reader answers only kGameFileName, with the given text; `game` is captured by reference,
// which holds because `compile_game` returns before this call does.
CompileResult compile(const std::string& game) {
    return compile_game(
        [&](const std::string& path) -> std::optional<std::string> {
            if (path == kGameFileName) return game;
            return std::nullopt;
        },
        kGameFileName);
}

std::string diagnostics(const CompileResult& r) {
    std::string out;
    for (const auto& d : r.diagnostics) out += to_string(d) + "\n";
    return out;
}

// `count` lines made by `line(k)`.
std::string lines(int count, const std::function<std::string(int)>& line) {
    std::string out;
    for (int k = 0; k < count; ++k) out += line(k) + "\n";
    return out;
}

TEST(Limits, ValuesTheEngineRefusesAreErrorsAtTheirPlace) {
    struct Case {
        std::string first_line;
        int column;
        const char* message;
    } cases[] = {
        {"config width=127, height=600", 14, "the width must be from 128 to 8192"},
        {"config width=-1, height=600", 14, "the width must be from 128 to 8192"},
        {"config width=65535", 14, "the width must be from 128 to 8192"},
        {"config width=0, height=480", 14, "the width must be from 128 to 8192"},
        {"config height=15", 15, "the height must be from 16 to 8192"},
        {"config height=8193", 15, "the height must be from 16 to 8192"},
        {"config title=\"" + std::string(129, 'x') + "\"", 14, "the title has at most 128 bytes"},
        {"config frame_thread=2", 21, "frame_thread must be from 0 to 1"},
        {"summary highest=65536", 17, "highest must be from 0 to 65535"},
        {"summary highest=-1", 17, "highest must be from 0 to 65535"},
        {"global int a[0]", 12, "a dimension is at least 1"},
        {"global str a[4000001]", 12, "at most 4000000 elements"},
        {"global real a[2000][2001]", 13, "at most 4000000 elements"},
        {"global int a[1][1][1][1][1][1][1][1][1]", 12, "at most 8 dimensions"},
        {"global str s = \"" + std::string(40000, 'a') + "\" + \"" + std::string(40000, 'b') + "\"",
         16, "more than 65535 bytes"},
    };
    for (const Case& c : cases) {
        CompileResult r = compile(c.first_line + "\n*SYSTEM_START\nEND\n");
        ASSERT_EQ(r.diagnostics.size(), 1u) << c.first_line << "\n" << diagnostics(r);
        const Diagnostic& d = r.diagnostics[0];
        EXPECT_NE(d.message.find(c.message), std::string::npos)
            << c.first_line << ": " << d.message;
        EXPECT_EQ(d.line, 1) << c.first_line;
        EXPECT_EQ(d.column, c.column) << c.first_line;
    }
}

TEST(Limits, ValuesUpToTheLimitsCompile) {
    const std::string accepted[] = {
        "config width=128, height=16",
        "config width=8192, height=8192",
        "config width=0, height=0",
        "config title=\"" + std::string(128, 'x') + "\", frame_thread=1",
        "summary highest=65535",
        "global int a[4000000]",
        "global int a[2000][2000]",
        "global int a[1][1][1][1][1][1][1][1]",
        "global int a[0] @type(0)", // a variable the engine never fills
    };
    for (const std::string& first_line : accepted) {
        CompileResult r = compile(first_line + "\n*SYSTEM_START\nEND\n");
        EXPECT_TRUE(r.ok()) << first_line << "\n" << diagnostics(r);
    }
}

TEST(Limits, AtMost256ErrorTexts) {
    // The default catalogue's size sets how many more texts fit before 256.
    CompileResult defaults = compile("*SYSTEM_START\n");
    ASSERT_TRUE(defaults.ok());
    int room = 256 - int(defaults.game.error_texts.size());
    auto error_lines = [](int k) { return "error " + std::to_string(900 + k) + " \"x\""; };
    // Exactly `room` extra texts compile; one more is refused on line room + 1, the first line
    // over the limit.
    EXPECT_TRUE(compile(lines(room, error_lines)).ok());
    CompileResult r = compile(lines(room + 1, error_lines));
    ASSERT_EQ(r.diagnostics.size(), 1u) << diagnostics(r);
    EXPECT_EQ(r.diagnostics[0].line, room + 1);
    EXPECT_NE(r.diagnostics[0].message.find("at most 256 error texts"), std::string::npos);
}

// 65 536 labels in all fit the label index of GOSUB; one more is refused where it is written, and
// the game at the limit starts.
TEST(Limits, AtMost65536Labels) {
    auto game = [](int labels) {
        return "*SYSTEM_START\nEND\n" +
               lines(labels - 1, [](int k) { return "*L" + std::to_string(k); }) + "END\n";
    };
    CompileResult r = compile(game(65537));
    ASSERT_EQ(r.diagnostics.size(), 1u) << r.diagnostics.size();
    EXPECT_EQ(r.diagnostics[0].line, 2 + 65536);
    EXPECT_EQ(r.diagnostics[0].column, 2);
    EXPECT_NE(r.diagnostics[0].message.find("at most 65536 labels"), std::string::npos);

    // The game at exactly 65536 labels is written out and run headless for three frames of virtual
    // time, and it must exit with status 0.
    r = compile(game(65536));
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    test::TempFolder folder;
    ASSERT_TRUE(format::write_game(r.game, folder.path()));
    auto run = test::run_process(
        {QELMAR_BINARY, "--headless", "--virtual-time", "--frames", "3", folder.path().string()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

} // namespace
} // namespace qelmar::qmtool
