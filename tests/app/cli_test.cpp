// The qelmar program as a user runs it: options, exit status, start-up reports.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "common/sjis.h"
#include "support/process.h"
#include "format/compiled_files.h"

namespace qelmar {
namespace {

// Runs the built binary with QELMAR_BINARY put in front as argv[0], and returns its exit status
// with the captured standard output and standard error.
test::ProcessResult qelmar(std::vector<std::string> args) {
    args.insert(args.begin(), QELMAR_BINARY);
    return test::run_process(args);
}

// Writes the encoded configuration as qmbin/qmcfg.qbn, the only file write_game puts in the game
// folder.
void write_game(const test::TempFolder& game, const format::Configuration& config) {
    test::write_bytes(game / "qmbin/qmcfg.qbn", format::encode(config));
}

TEST(Cli, HelpAndVersionExitZero) {
    auto help = qelmar({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    for (const char* option :
         {"--headless", "--virtual-time", "--frames", "--key", "--dump-vars", "--input", "--record"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(qelmar({"--version"}).exit_status, 0);
}

TEST(Cli, UnusableArgumentsExitTwo) {
    // Each is a usage error: an unknown option, --frames with no value or with a non-number, a
    // --screenshot value without a file part, and a game folder that does not exist.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--no-such-option"}, {"--frames"}, {"--frames", "x"}, {"--screenshot", "5"},
             {"--headless", "/no/such/game/folder"}}) {
        auto r = qelmar(args);
        EXPECT_EQ(r.exit_status, 2) << args[0];
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(Cli, ValidConfigurationRunsTheFramesAndExitsZero) {
    test::TempFolder game;
    write_game(game, {});
    // The default configuration must start and run sixty virtual-time frames with nothing on
    // standard error.
    auto r = qelmar({"--headless", "--virtual-time", "--frames", "60", game.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(Cli, StartUpReportsEndWithStatusOne) {
    test::TempFolder missing;
    // The folder exists but holds no configuration, so the run ends with status 1 and a start-up
    // report rather than the usage status 2 of a missing folder; the report writes the path with a
    // backslash and its line break as the two characters backslash and n.
    auto r = qelmar({"--headless", "--virtual-time", "--frames", "5", missing.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "error 104060: [qmbin\\qmcfg.qbn]ファイルが\\n存在しません。\n");

    test::TempFolder narrow;
    format::Configuration config;
    // A width of 127 is refused, so only the 901020 prefix of the report is checked.
    config.width = 127;
    config.height = 600;
    write_game(narrow, config);
    r = qelmar({"--headless", "--virtual-time", "--frames", "5", narrow.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.rfind("error 901020: ", 0), 0u) << r.err;
}

TEST(Cli, NamesAreFoundWithoutRegardToCase) {
    test::TempFolder game;
    test::write_bytes(game / "QMBIN/QmCfg.QBN", format::encode(format::Configuration{}));
    auto r = qelmar({"--headless", "--virtual-time", "--frames", "3", game.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(Cli, InfoPrintsTheLibraryNotices) {
    test::TempFolder game;
    write_game(game, {});
    // "/INFO" follows the game, so it is passed on as a game argument; the run must end with
    // status 0 after printing notices that name zlib and SDL.
    auto r = qelmar({"--headless", game.path().string(), "/INFO"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("zlib"), std::string::npos);
    EXPECT_NE(r.out.find("SDL"), std::string::npos);
}

TEST(Cli, SecondInstanceOfTheSameGameEndsSilently) {
    test::TempFolder game;
    write_game(game, {});
    std::string folder = game.path().string();
    const char* argv[] = {QELMAR_BINARY, "--headless", folder.c_str(), nullptr};
    pid_t first;
    // The first instance is started without --frames and is ended below with SIGTERM.
    ASSERT_EQ(posix_spawn(&first, QELMAR_BINARY, nullptr, nullptr, const_cast<char**>(argv),
                          nullptr),
              0);
    // Give the first instance time to take its lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // While the first holds its lock, the second must end with status 0 and print nothing at all.
    auto second = qelmar({"--headless", "--virtual-time", "--frames", "5", folder});
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, "");
    ::kill(first, SIGTERM);
    // waitpid reaps the first, so its lock is gone before the third run.
    int status;
    ::waitpid(first, &status, 0);
    // Once the first has ended the game starts again.
    EXPECT_EQ(qelmar({"--headless", "--virtual-time", "--frames", "5", folder}).exit_status, 0);
}

TEST(Cli, UnusableInputFilesEndWithStatusTwo) {
    test::TempFolder game;
    write_game(game, {});
    std::string input = (game / "input.txt").string();
    std::ofstream(input) << "# keys\n1 key-down 13\n\n2 key-down enter\n";
    auto r = qelmar({"--headless", "--virtual-time", "--frames", "5", "--input", input,
                     game.path().string()});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "qelmar: " + input + ":4: virtual-key number 'enter' is not a number from 1 "
                     "to 255\n");
    // A missing input file and a record file whose folder does not exist are both usage errors
    // with status 2.
    r = qelmar({"--headless", "--input", (game / "missing.txt").string(), game.path().string()});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("missing.txt: cannot read the file"), std::string::npos) << r.err;
    r = qelmar({"--headless", "--record", (game / "no/such/folder.txt").string(),
                game.path().string()});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("folder.txt: cannot create the file"), std::string::npos) << r.err;
}

// The demo follows the mouse, and Enter, a click and a gamepad's first button turn its page.
TEST(Cli, TheDemoReactsToTheKeysTheMouseAndAGamepad) {
    test::TempFolder work;
    std::string input = (work / "input.txt").string(), dump = (work / "vars.json").string();
    std::ofstream(input) << "2 mouse-move 320 200\n5 key-down 13\n6 key-up 13\n"
                            "8 mouse-down left\n9 mouse-up left\n10 joy-button 0 1 down\n";
    // The demo game is looked for in the folder "demo" beside the binary.
    auto demo = std::filesystem::path(QELMAR_BINARY).parent_path() / "demo";
    auto r = qelmar({"--headless", "--virtual-time", "--frames", "15", "--input", input,
                     "--dump-vars", dump, demo.string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::string vars = test::read_text(dump);
    // Variables 1003 and 1004 must hold the position from the frame-2 mouse move, and 1005 must
    // read 3 after the key, the click and the button.
    for (const char* value : {"\"1003\": {\"type\": \"int\", \"dims\": [], \"values\": [320]}",
                              "\"1004\": {\"type\": \"int\", \"dims\": [], \"values\": [200]}",
                              "\"1005\": {\"type\": \"int\", \"dims\": [], \"values\": [3]}"})
        EXPECT_NE(vars.find(value), std::string::npos) << value << "\n" << vars;
}

} // namespace
} // namespace qelmar
