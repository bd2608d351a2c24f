// The qelmar command line as a user meets it: what follows the game is the game's, the file of the
// variable dump, and fatal reports on a machine where no dialog can be shown.
#include <gtest/gtest.h>

#include "app/options.h"
#include "format/compiled_files.h"
#include "support/test_game.h"

namespace qelmar::test {
namespace {

TEST(CommandLine, EverythingAfterTheGameIsTheGames) {
    auto parsed =
        app::parse_command_line({"qelmar", "--headless", "game", "--frames", "5", "/info"});
    ASSERT_TRUE(parsed.options);
    EXPECT_FALSE(parsed.options->frames);
    EXPECT_EQ(parsed.options->game_arguments, (std::vector<std::string>{"--frames", "5", "/info"}));

    // The game sees them as its arguments (SYS.ARGCOUNT, SYS.ARG[1], SYS.ARG[2]).
    GameBuilder b;
    int count = b.global(1), first = b.global(3), second = b.global(3);
    b.let(Expr().ref(count), Expr::variable(13));
    b.let(Expr().ref(first), Expr::element(12, {1}), 0, 3);
    b.let(Expr().ref(second), Expr::element(12, {2}), 0, 3);
    b.end();
    TempFolder game;
    b.write(game.path());
    std::string dump = (game / "variables.json").string();
    ProcessResult r = run_process({QELMAR_BINARY, "--headless", "--virtual-time", "--frames", "3",
                                   "--dump-vars", dump, game.path().string(), "--frames", "--key"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::string dumped = read_text(dump);
    EXPECT_NE(dumped.find("\"values\": [2]"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("\"values\": [\"--frames\"]"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("\"values\": [\"--key\"]"), std::string::npos) << dumped;
}

TEST(CommandLine, AVariableDumpThatCannotBeWrittenFailsTheRun) {
    TempFolder game;
    GameBuilder b;
    b.end();
    b.write(game.path());
    ProcessResult r = run_qelmar(game.path(), 3, {"--dump-vars", "/nonexistent/x.json"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("cannot write '/nonexistent/x.json'"), std::string::npos) << r.err;
}

TEST(CommandLine, ARelativeDumpPathIsInTheCurrentFolder) {
    TempFolder game, here;
    GameBuilder b;
    b.end();
    b.write(game.path());
    ProcessResult r = run_process({QELMAR_BINARY, "--headless", "--virtual-time", "--frames", "3",
                                   "--dump-vars", "variables.json", game.path().string()},
                                  here.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(here / "variables.json"));
    EXPECT_FALSE(std::filesystem::exists(game / "variables.json"));
}

// Without --headless on a machine without a display, and on a display that shows no dialogs, a
// fatal report still prints its line.
TEST(CommandLine, AFatalReportIsPrintedWhenNoDialogCanBeShown) {
    TempFolder game;
    format::Configuration narrow;
    narrow.width = 127; // refused with 901020
    write_bytes(game / "qmbin/qmcfg.qbn", format::encode(narrow));
    const std::vector<std::string> no_window_system = {
        "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="};

    auto env = no_window_system;
    env.push_back("SDL_VIDEODRIVER=");
    ProcessResult r = run_process({QELMAR_BINARY, "--frames", "3", game.path().string()}, {}, env);
    EXPECT_EQ(r.exit_status, 1);
    std::string notice = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_EQ(notice.rfind("qelmar: no display (", 0), 0u) << r.err;
    EXPECT_NE(notice.find("): running headless; Ctrl+C ends it\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("error 901020: ", notice.size()), notice.size()) << r.err;
    EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err; // no probing noise

    env = no_window_system;
    env.push_back("SDL_VIDEODRIVER=offscreen"); // SDL's display without a screen: no dialogs
    r = run_process({QELMAR_BINARY, "--frames", "3", game.path().string()}, {}, env);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.rfind("error 901020: ", 0), 0u) << r.err;
}

} // namespace
} // namespace qelmar::test
