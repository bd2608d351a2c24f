// An engine in memory for tests: the whole engine, started and stepped in this process.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/test_game.h"

namespace qelmar {
class Engine;
}
namespace qelmar::script {
struct ThreadRecord;
}

namespace qelmar::test {

// An engine running a game headless with virtual time: a game held in memory (no files are
// written), or a game folder on disk.
class TestEngine {
  public:
    explicit TestEngine(const format::Game& game);
    // The compiled files of a game, as `format::encode_game` names them.
    TestEngine(std::map<std::string, std::vector<uint8_t>> files, std::string key);
    explicit TestEngine(const std::filesystem::path& game, std::string key = "qmbin");
    ~TestEngine();
    Engine& engine() { return *engine_; }
    // Start-up; 0 when the main loop may run.
    int start();
    // The SYSTEM thread's record.
    script::ThreadRecord& system_thread();
    // Runs frame steps until the engine ends or `frames` have run; returns the steps run.
    int run(int frames);
    int64_t integer(int number, int64_t element = 0) const;
    double real(int number, int64_t element = 0) const;
    std::string text(int number, int64_t element = 0) const; // UTF-8
    bool quit() const;
    int last_report() const;

  private:
    std::unique_ptr<Engine> engine_;
};

} // namespace qelmar::test
