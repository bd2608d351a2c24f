// The sound system inside the engine: started by start-up on the back-end's sound output, stepped
// by the frame step with the main window's activity, and the start without a sound output.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "support/audio_files.h"
#include "support/test_engine.h"

namespace qelmar::test {
namespace {

using format::Command;

// A game that loads and plays "tone.wav" (four seconds) and then waits for ever.
class EngineSound : public ::testing::Test {
  protected:
    void SetUp() override {
        GameBuilder builder;
        builder.game.config.sound_option = 1;
        const auto& defaults = format::default_command_definitions();
        uint8_t sound = uint8_t(format::code(Command::Sound));
        builder.game.commands[sound] = defaults[sound];
        builder.add(sound, {arg(0, Expr::text("a"), 3), arg(2, Expr::text("tone.wav"), 3),
                            arg(3, Expr::integer(1))});
        builder.add(kWait, {arg(0, Expr::integer(1000000))});
        auto files = format::encode_game(builder.game);
        files["tone.wav"] = pcm_wav(2, 44100, 16, sine(2, 44100, 441, 4 * 44100, 10000));
        engine = std::make_unique<TestEngine>(std::move(files), builder.game.key);
    }
    Engine& e() { return engine->engine(); }
    int64_t position() {
        auto value = e().sound.get(resolve_object_path("a", "S0", false), sound::Selector::Position);
        return value ? value->number : -1;
    }
    void activate(bool active) {
        platform::Event ev;
        ev.kind = active ? platform::EventKind::Activate : platform::EventKind::Deactivate;
        ev.window = e().windows.main().window->id();
        e().platform->windows->post(ev);
        e().pump_events(e());
    }

    std::unique_ptr<TestEngine> engine;
};

TEST_F(EngineSound, AnInactiveMainWindowPausesTheSoundUntilItIsActiveAgain) {
    ASSERT_EQ(engine->start(), 0);
    e().run.background_mode = false; // as after SCREEN RUNINACTIVE=0
    EXPECT_EQ(e().sound.sound_mode(), 1);
    engine->run(30);
    int64_t playing = position();
    EXPECT_GT(playing, 300);
    activate(false);
    engine->run(2);
    int64_t paused = position();
    engine->run(30);
    EXPECT_EQ(position(), paused);
    activate(true);
    engine->run(30);
    EXPECT_GT(position(), paused + 300);
    // With background mode on, the game sounds while it is not in front.
    e().run.background_mode = true;
    activate(false);
    int64_t before = position();
    engine->run(30);
    EXPECT_GT(position(), before + 300);
}

TEST_F(EngineSound, WithoutASoundOutputTheGameRunsSilently) {
    e().platform->open_audio = [](uint32_t, platform::AudioSink, std::string& error) {
        error = "no device";
        return std::unique_ptr<platform::AudioDevice>();
    };
    ASSERT_EQ(engine->start(), 0);
    EXPECT_EQ(e().sound.sound_mode(), 0);
    engine->run(10);
    EXPECT_FALSE(engine->quit());
    EXPECT_EQ(position(), -1); // SOUND did nothing
}

} // namespace
} // namespace qelmar::test
