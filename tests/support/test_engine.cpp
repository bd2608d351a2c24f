/*
 * Wraps a whole engine, headless and on a virtual clock, so tests can start a game, step frames
 * and read script variables in this process. Every constructor builds the engine through
 * headless_engine. The in-memory form points the game folder at a path that does not exist and
 * serves the compiled files from memory; the disk form uses the given folder. Tests call start,
 * then run, then read variables or the last report.
 */
#include "support/test_engine.h"

#include "app/shell_loop.h"
#include "common/sjis.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/headless/backend.h"

namespace qelmar::test {

namespace {

std::unique_ptr<Engine> headless_engine(std::string key) {
    engine::Options options;
    options.headless = true;
    options.virtual_time = true;
    options.key = std::move(key);
    return std::make_unique<Engine>(options, platform::open_headless_backend(),
                                    platform::make_virtual_clock());
}

} // namespace

// Encodes the game into its named file images and passes on the game's own key.
TestEngine::TestEngine(const format::Game& game) : TestEngine(format::encode_game(game), game.key) {}

TestEngine::TestEngine(std::map<std::string, std::vector<uint8_t>> files, std::string key)
    : engine_(headless_engine(std::move(key))) {
    // The folder does not exist: settings files are not found and nothing is written.
    app::set_game_folder(*engine_, std::filesystem::temp_directory_path() / "qelmar-game-in-memory");
    engine_->files.set_memory_folder(std::move(files));
}

TestEngine::TestEngine(const std::filesystem::path& game, std::string key)
    : engine_(headless_engine(std::move(key))) {
    app::set_game_folder(*engine_, game);
}

TestEngine::~TestEngine() = default;

int TestEngine::start() { return app::startup(*engine_); }

script::ThreadRecord& TestEngine::system_thread() {
    // Finds the leaf named SYSTEM in the thread tree and returns its payload as a thread record.
    return *engine_->script.threads.find("SYSTEM", NodeKind::Leaf)->payload_as<script::ThreadRecord>();
}

int TestEngine::run(int frames) {
    int done = 0;
    // The loop stops once quit is set. A nonzero frame result counts that frame and stops, so with
    // frames 10 and a failure on the third frame, 3 is returned; if quit is already set, 0 is
    // returned.
    for (; done < frames && !engine_->run.quit; ++done)
        if (app::run_frame(*engine_) != 0) {
            ++done;
            break;
        }
    return done;
}

int64_t TestEngine::integer(int number, int64_t element) const {
    return engine_->script.variables.read_integer(number, element);
}
double TestEngine::real(int number, int64_t element) const {
    return engine_->script.variables.read_real(number, element);
}
std::string TestEngine::text(int number, int64_t element) const {
    // Stored text is Shift JIS and is converted to UTF-8 for the test.
    return sjis_to_utf8(engine_->script.variables.read_text(number, element));
}
bool TestEngine::quit() const { return engine_->run.quit != 0; }
int TestEngine::last_report() const { return engine_->reporter.last_code(); }

} // namespace qelmar::test
