// Loading the compiled files: the reports for bad content, label lookup, the variable dump.
#include <gtest/gtest.h>

#include <fstream>

#include "common/byte_writer.h"
#include "script/loader.h"
#include "support/script_core.h"

namespace qelmar::test {
namespace {

// Runs the qelmar program on a game whose file `name` is replaced by `bytes`.
ProcessResult run_with(GameBuilder& b, const std::string& name, const std::vector<uint8_t>& bytes) {
    TempFolder folder;
    b.write(folder.path());
    if (!name.empty()) write_bytes(folder / name, bytes);
    return run_qelmar(folder.path(), 3);
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

TEST(Loader, ReportsForBadFiles) {
    GameBuilder b;
    int v = b.global(1);
    b.let(Expr::variable(v), Expr::integer(1));
    auto files = format::encode_game(b.game);

    // Files that the compiler does not write (the other reports of bad content are the games
    // tests/games/bad_summary, script_number and variable_number).
    auto huge_count = files["qmbin/qmc.qbn"];
    store_le32(huge_count.data() + 8, 0x7FFFFFFF);
    auto long_path = files["qmbin/qmt_list.qbn"];
    store_le32(long_path.data() + 16, 0x7FFFFFF0); // the path length runs past the end
    auto bad_sections = files["qmbin/qmt00000.qbn"];
    store_le32(bad_sections.data() + 20, 0x7FFFFFFF); // section 3 larger than the file

    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* error_line_start;
    } cases[] = {
        {"qmbin/qmc.qbn", huge_count, "error 104010: [qmbin\\qmc.qbn]"},
        {"qmbin/qmc.qbn", cut(files["qmbin/qmc.qbn"], 100), "error 104010: [qmbin\\qmc.qbn]"},
        {"qmbin/qme.qbn", cut(files["qmbin/qme.qbn"], 10), "error 104010: [qmbin\\qme.qbn]"},
        {"qmbin/qmt_list.qbn", long_path, "error 104010: [qmbin\\qmt_list.qbn]"},
        {"qmbin/qml.qbn", cut(files["qmbin/qml.qbn"], 1040), "error 104010: [qmbin\\qml.qbn]"},
        {"qmbin/qmt00000.qbn", bad_sections, "error 104010: [qmbin\\qmt00000.qbn]"},
        {"qmbin/qmt00000.qbn", cut(files["qmbin/qmt00000.qbn"], 40), "error 104010: [qmbin"},
    };
    for (const auto& c : cases) {
        auto r = run_with(b, c.file, c.bytes);
        EXPECT_EQ(r.exit_status, 1) << c.file;
        EXPECT_EQ(r.err.rfind(c.error_line_start, 0), 0u) << c.file << ": " << r.err;
    }
}

TEST(Loader, MissingFiles) {
    GameBuilder b;
    b.add(kGoto, {arg(0, Expr::text("ELSEWHERE"), 3)});
    b.label("ELSEWHERE", 0, 7); // a script that the list does not have
    TempFolder folder;
    b.write(folder.path());
    std::filesystem::remove(folder / "qmbin/qmc.qbn");
    auto r = run_qelmar(folder.path(), 3);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "error 104060: [qmbin\\qmc.qbn]ファイルが\\n存在しません。\n");
    // A missing script file: the game tests/games/missing_script.
}

TEST(Loader, LabelLookupScansPastItsBucket) {
    GameBuilder b;
    for (int k = 0; k < 40; ++k) b.label("L" + std::to_string(k), k);
    // A bucket table of zeros: every lookup starts at the first label and still finds it.
    b.game.label_buckets.emplace();
    ScriptCore core(b.game);
    ASSERT_EQ(core.load(), 0);
    for (int k = 0; k < 40; ++k) {
        int index = script::find_label(core.rt, "L" + std::to_string(k));
        ASSERT_GE(index, 0) << k;
        EXPECT_EQ(core.rt.labels[size_t(index)].instruction, k);
    }
    EXPECT_EQ(script::find_label(core.rt, "L40"), -1);
}

TEST(Loader, LocalVariablesAreSetWhenTheirScriptLoads) {
    GameBuilder b;
    format::VariableDecl local;
    local.scope = 2;
    local.owner = 1;
    local.number = 1000;
    local.type = 3;
    local.dims = {2};
    local.text = Expr::text("ab").then(Expr::text("c")).op('+');
    b.game.variables.push_back(local);
    b.next_variable = 1001;
    b.add(kNop, {}, 0, 1); // script 1
    ScriptCore core(b.game);
    ASSERT_EQ(core.load(), 0);
    EXPECT_EQ(core.rt.variables.at(1000).type, 0); // not before its script
    ASSERT_TRUE(script::load_script(core.rt, 1));
    EXPECT_EQ(core.rt.variables.read_text(1000, 0), "abc");
    EXPECT_EQ(core.rt.variables.read_text(1000, 1), "abc");
}

TEST(VariableDump, WritesEveryScriptVariable) {
    GameBuilder b;
    int i = b.global(1, {2, 2});
    int r = b.global(2, {}, 0, 0.5);
    int s = b.global(3, {}, 0, 0, Expr::text("\x82\xA0\"\n"));
    b.let(Expr::element(i, {1, 0}), Expr::integer(-3));
    TempFolder folder;
    b.write(folder.path());
    auto dump = folder / "vars.json";
    auto result = run_qelmar(folder.path(), 2, {"--dump-vars", dump.string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_text(dump),
              "{\"variables\": {\n"
              "  \"" + std::to_string(i) + "\": {\"type\": \"int\", \"dims\": [2, 2], \"values\": [0, 0, -3, 0]},\n"
              "  \"" + std::to_string(r) + "\": {\"type\": \"real\", \"dims\": [], \"values\": [0.5]},\n"
              "  \"" + std::to_string(s) + "\": {\"type\": \"str\", \"dims\": [], \"values\": [\"あ\\\"\\n\"]}\n"
              "}}\n");
}

} // namespace
} // namespace qelmar::test
