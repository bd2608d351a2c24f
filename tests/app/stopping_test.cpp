// Ending a run from outside while a script never yields: a stop signal to the qelmar program, and
// the close button of the main window (in memory, headless).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/engine.h"
#include "support/test_engine.h"

namespace qelmar::test {
namespace {

using namespace std::chrono_literals;

// A game that sets variable 1000 to 7 and then jumps to the same label for ever.
GameBuilder runaway_game() {
    GameBuilder b;
    int x = b.global(1);
    b.let(Expr().ref(x), Expr::integer(7));
    b.label("A", 1);
    b.add(kGoto, {arg(0, Expr::text("A"), 3)});
    return b;
}

// The processor time the process has used, in clock ticks.
long processor_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2)); // the name may hold spaces
    std::string field;
    long user = 0, system = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) user = std::stol(field);
        if (k == 15) system = std::stol(field);
    }
    return user + system;
}

// Waits for the process to end; -1 (after killing it) when it has not ended after a minute, which
// only a run that ignores the signal takes.
int wait_for_exit(pid_t pid) {
    for (int tries = 0; tries < 6000; ++tries) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST(Stopping, AStopSignalEndsARunawayScriptAndTheVariablesAreDumped) {
    for (int signal : {SIGTERM, SIGINT}) {
        TempFolder game;
        runaway_game().write(game.path());
        std::string folder = game.path().string(), dump = (game / "variables.json").string();
        const char* argv[] = {QELMAR_BINARY, "--headless", "--virtual-time", "--frames", "5",
                              "--dump-vars", dump.c_str(), folder.c_str(),   nullptr};
        pid_t pid;
        ASSERT_EQ(
            posix_spawn(&pid, QELMAR_BINARY, nullptr, nullptr, const_cast<char**>(argv), nullptr),
            0);
        // Half a second of processor time: far more than starting takes, so the script runs its
        // loop (a wait on the clock would depend on the machine's load).
        const long half_second = ::sysconf(_SC_CLK_TCK) / 2;
        for (int tries = 0; tries < 6000 && processor_ticks(pid) < half_second; ++tries)
            std::this_thread::sleep_for(10ms);
        ::kill(pid, signal);
        EXPECT_EQ(wait_for_exit(pid), 0) << signal;
        EXPECT_NE(
            read_text(dump).find("\"1000\": {\"type\": \"int\", \"dims\": [], \"values\": [7]}"),
            std::string::npos)
            << signal;
    }
}

TEST(Stopping, TheCloseButtonEndsARunawayScript) {
    TestEngine engine(runaway_game().game);
    ASSERT_EQ(engine.start(), 0);
    Engine& e = engine.engine();
    platform::Event close;
    close.kind = platform::EventKind::Close;
    close.window = e.windows.main().window->id();
    // A key press waiting before the close stays for the main loop.
    platform::Event key;
    key.kind = platform::EventKind::KeyDown;
    key.key = 'A';
    e.platform->windows->post(key);
    e.platform->windows->post(close);
    EXPECT_EQ(engine.run(1), 1);
    // The main window asks first (headless: yes) and then ends the run.
    EXPECT_TRUE(engine.quit());
    EXPECT_FALSE(e.run.running);
    EXPECT_EQ(engine.integer(1000), 7);
    platform::Event waiting;
    ASSERT_TRUE(e.platform->windows->poll_event(waiting));
    EXPECT_EQ(waiting.kind, platform::EventKind::KeyDown);
}

} // namespace
} // namespace qelmar::test
