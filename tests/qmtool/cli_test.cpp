// qmtool compile and qmtool disasm as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/process.h"

namespace qelmar::test {
namespace {

namespace fs = std::filesystem;

ProcessResult qmtool(std::vector<std::string> args) {
    args.insert(args.begin(), QMTOOL_BINARY);
    return run_process(args);
}

// Creates parent folders first; binary mode keeps "\n" line endings as written.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Splits on "\n" without leaving an empty last line: "a\nb\n" gives {"a", "b"}, "a\nb" gives the
// same, and "" gives nothing.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(QmtoolCli, HelpListsTheScriptCommands) {
    auto help = qmtool({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("compile"), std::string::npos);
    EXPECT_NE(help.out.find("disasm"), std::string::npos);
    for (const char* command : {"compile", "disasm"}) {
        auto usage = qmtool({command, "--help"});
        EXPECT_EQ(usage.exit_status, 0);
        EXPECT_EQ(usage.out.rfind(std::string("Usage: qmtool ") + command, 0), 0u) << usage.out;
    }
    // Usage errors (too few arguments or an unknown option) exit with status 2.
    EXPECT_EQ(qmtool({"compile", "only-one"}).exit_status, 2);
    EXPECT_EQ(qmtool({"disasm"}).exit_status, 2);
    EXPECT_EQ(qmtool({"compile", "a", "b", "--nope"}).exit_status, 2);
}

// Compile reports every error, each as file:line:column, and exits with 1; the third message is
// checked only up to its position.
TEST(QmtoolCli, ASourceWithThreeErrorsReportsAllAndWritesNothing) {
    TempFolder folder;
    write_text(folder / "src/game.qms", "global int x\n"
                                        "*SYSTEM_START\n"
                                        "LET y = 1\n"
                                        "LAYR\n"
                                        "LET x = \"t\"\n");
    auto r = qmtool({"compile", (folder / "src").string(), (folder / "game").string()});
    EXPECT_EQ(r.exit_status, 1);
    auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 3u) << r.err;
    std::string file = (folder / "src/game.qms").string();
    EXPECT_EQ(lines[0], file + ":3:5: unknown variable 'y'");
    EXPECT_EQ(lines[1], file + ":4:1: unknown command 'LAYR'");
    EXPECT_EQ(lines[2].rfind(file + ":5:7: ", 0), 0u) << lines[2];
    // Nothing is written, not even the output folder, when the source has errors.
    EXPECT_FALSE(fs::exists(folder / "game"));
}

// A single source file stands in for a source folder; the stale qmt00005 goes, while a file that
// is not a compiled file stays.
TEST(QmtoolCli, CompileWritesTheGameAndRemovesStaleCompiledFiles) {
    TempFolder folder;
    write_text(folder / "game/qmbin/qmt00005.qbn", "stale");
    write_text(folder / "game/qmbin/notes.txt", "kept");
    write_text(folder / "one.qms", "global int x\n*SYSTEM_START\nLET x = 41 + 1\n");
    auto r = qmtool({"compile", (folder / "one.qms").string(), (folder / "game").string()});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"qmcfg", "qme", "qmc", "qmt", "qmt_list", "qmv", "qml", "qmt00000"})
        EXPECT_TRUE(fs::exists(folder / "game/qmbin" / (std::string(name) + ".qbn"))) << name;
    EXPECT_FALSE(fs::exists(folder / "game/qmbin/qmt00005.qbn"));
    EXPECT_TRUE(fs::exists(folder / "game/qmbin/notes.txt"));

    auto run = run_process({QELMAR_BINARY, "--headless", "--virtual-time", "--frames", "3", "--dump-vars",
                            (folder / "vars.json").string(), (folder / "game").string()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The only global, x, is dumped as variable 1000 holding 41 + 1 = 42.
    EXPECT_NE(read_text(folder / "vars.json").find("\"1000\": {\"type\": \"int\", \"dims\": [], \"values\": [42]}"),
              std::string::npos);
}

TEST(QmtoolCli, DisassembledSourceCompilesToTheSameFiles) {
    TempFolder folder;
    write_text(folder / "src/game.qms", "config width=320, height=240, title=\"往復\"\n"
                                        "global str greeting = \"やあ\"\n"
                                        "script \"main.qms\"\nscript \"sub/other.qms\"\n");
    write_text(folder / "src/main.qms", "local int n = 3\n*SYSTEM_START\nLET greeting += str(n)\nGOSUB *OTHER(1)\n");
    write_text(folder / "src/sub/other.qms", "*OTHER\nIF SYS.PARAM[1]\n    LET greeting += \"!\"\nIFEND\nRETURN\n");
    ASSERT_EQ(qmtool({"compile", (folder / "src").string(), (folder / "a").string(), "--key", "k"}).exit_status, 0);

    // One script at most goes to standard output; this game needs a folder.
    auto to_stdout = qmtool({"disasm", (folder / "a").string(), "--key", "k"});
    // Two scripts cannot go to standard output, so disasm without an output folder fails with
    // status 1.
    EXPECT_EQ(to_stdout.exit_status, 1);
    auto r = qmtool({"disasm", (folder / "a").string(), (folder / "back").string(), "--key", "k"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(folder / "back/sub/other.qms"));
    ASSERT_EQ(qmtool({"compile", (folder / "back").string(), (folder / "b").string(), "--key", "k"}).exit_status, 0);
    // Every compiled file from the original sources must be byte-identical to the one compiled
    // from the disassembly.
    for (const auto& entry : fs::directory_iterator(folder / "a/qmbin")) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(read_text(entry.path()), read_text(folder / "b/qmbin" / name)) << name;
    }
    // Read with another key, the bytecode is not the game's.
    auto wrong = qmtool({"disasm", (folder / "a").string(), (folder / "wrong").string()});
    bool same = wrong.exit_status == 0 && read_text(folder / "wrong/main.qms") == read_text(folder / "back/main.qms");
    EXPECT_FALSE(same);
}

TEST(QmtoolCli, DisassemblesAOneScriptGameToStandardOutput) {
    TempFolder folder;
    write_text(folder / "one.qms", "global int x\n*SYSTEM_START\nLET x = 1\n");
    ASSERT_EQ(qmtool({"compile", (folder / "one.qms").string(), (folder / "game").string()}).exit_status, 0);
    auto r = qmtool({"disasm", (folder / "game").string()});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("script @path(\"one.qms\")"), std::string::npos) << r.out;
    // The global x comes back under the generated name g1000, since the compiled game keeps only
    // its number.
    EXPECT_NE(r.out.find("LET g1000 = 1"), std::string::npos) << r.out;
    // A game folder that does not exist gives status 1, not the usage status 2.
    EXPECT_EQ(qmtool({"disasm", (folder / "missing").string()}).exit_status, 1);
}

} // namespace
} // namespace qelmar::test
