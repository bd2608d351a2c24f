// Game files that are not regular files (a FIFO named like a pack, the configuration or a script)
// are refused with the usual report instead of blocking the engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/test_game.h"

namespace qelmar::test {
namespace {

TEST(SpecialFiles, AFifoGivesTheReportOfAFileThatCannotBeRead) {
    struct Case {
        const char* fifo;
        int exit_status;
        const char* report; // the start of standard error
    } cases[] = {
        {"data.qpf", 1, "error 901040: [内部エラー]\\n\\nパックファイル[.\\data.qpf]が"},
        {"pac/update1.qpf", 1, "error 901040: "},
        {"qmbin/qmcfg.qbn", 1,
         "error 104010: [qmbin\\qmcfg.qbn]ファイルを\\n読み込めませんでした。"},
        {"qmbin/qmt00000.qbn", 1, "error 104010: [qmbin\\qmt00000.qbn]"},
        {"qmcfg.dat", 0, ""}, // unreadable settings are no settings
    };
    for (const Case& c : cases) {
        TempFolder game;
        GameBuilder b;
        b.end();
        b.write(game.path());
        std::filesystem::create_directories((game / c.fifo).parent_path());
        std::filesystem::remove(game / c.fifo);
        ASSERT_EQ(::mkfifo((game / c.fifo).c_str(), 0600), 0) << c.fifo;
        ProcessResult r = run_qelmar(game.path(), 3);
        EXPECT_EQ(r.exit_status, c.exit_status) << c.fifo << "\n" << r.err;
        EXPECT_EQ(r.err.rfind(c.report, 0), 0u) << c.fifo << "\n" << r.err;
    }
}

} // namespace
} // namespace qelmar::test
