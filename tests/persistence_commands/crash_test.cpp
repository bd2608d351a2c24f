// Killing the engine in the middle of a loop of saves never leaves a save file that fails to load.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "../persistence/fixture.h"
#include "qmtool/compiler.h"
#include "resources/disk.h"
#include "support/process.h"

extern char** environ;

namespace qelmar::test {
namespace {

namespace fs = std::filesystem;

// Saves two blocks in an endless loop: the second one's values all equal the first.
constexpr const char* kSavingLoop = R"(
global int n
global int data[1000]
*SYSTEM_START
LOOP
LET n += 1
LET data[] = n
SAVE FILE="loop", DNO=1, VAR=data[]
SAVE FILE="loop", DNO=2, VAR=n
LOOPEND
)";

pid_t start_engine(const fs::path& game) {
    std::vector<std::string> argv = {QELMAR_BINARY, "--headless", "--virtual-time", game.string()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Each save replaces the file by a rename: a new inode.
ino_t inode_of(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SaveCrash, AKilledEngineLeavesASaveFileThatLoads) {
    TempFolder game;
    auto compiled = qmtool::compile_game(
        [](const std::string&) { return std::string(kSavingLoop); }, "game.qms");
    ASSERT_TRUE(compiled.ok());
    ASSERT_TRUE(format::write_game(compiled.game, game.path()));
    fs::path file = game / "save/loop.sd";
    std::mt19937 random(7);
    int saving = 0; // runs killed while they were saving
    for (int run = 0; run < 100; ++run) {
        ino_t before = inode_of(file);
        pid_t pid = start_engine(game.path());
        ASSERT_GT(pid, 0);
        // Once the run has saved, it is somewhere in its loop of saves.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inode_of(file) == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        saving += inode_of(file) != before;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        Bytes image;
        ASSERT_TRUE(resources::read_file(file, image)) << "run " << run;
        VariableTable t;
        t.declare(1000, script::kInteger);
        t.declare(1001, script::kInteger, {1000});
        persistence::Inflater inflater;
        for (int block : {1, 2}) {
            persistence::StoredBlock stored;
            persistence::Outcome o = read(image, block, stored);
            if (block == 2 && o.code == persistence::kNoBlock) continue; // killed before it came
            ASSERT_TRUE(o.ok()) << "run " << run << ": " << describe(o);
            o = persistence::restore_variable(inflater, stored, t.vars,
                                              {block == 1 ? 1001 : 1000, true, 0});
            ASSERT_TRUE(o.ok()) << "run " << run << ": " << describe(o);
        }
        const auto& data = t.vars.at(1001).integers;
        EXPECT_TRUE(std::all_of(data.begin(), data.end(), [&](int64_t v) { return v == data[0]; }));
    }
    EXPECT_EQ(saving, 100);
}

} // namespace
} // namespace qelmar::test
