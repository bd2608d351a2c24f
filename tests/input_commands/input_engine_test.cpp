// The input in a running engine: mouse positions through a scaled main window, scripted input,
// and the cursor auto-hide under virtual time.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "input/commands/input_commands.h"
#include "input/input_file.h"
#include "platform/headless/backend.h"
#include "support/test_engine.h"

namespace qelmar::test {
namespace {

// A game whose SYSTEM thread waits for ever.
format::Game idle_game() {
    GameBuilder b;
    b.add(kWait, {arg(0, Expr::integer(1000000))});
    return b.game;
}

class RunningEngine : public ::testing::Test {
  protected:
    RunningEngine() : engine(idle_game()), e(engine.engine()) { EXPECT_EQ(engine.start(), 0); }
    platform::HeadlessInput& device() {
        return dynamic_cast<platform::HeadlessInput&>(*e.platform->input);
    }
    void send(platform::EventKind kind, int key = 0) {
        platform::Event ev;
        ev.kind = kind;
        ev.window = e.windows.main().window->id();
        ev.key = key;
        e.platform->windows->post(ev);
        e.pump_events(e);
    }
    int64_t system_variable(int32_t number) {
        int64_t out = 0;
        e.script.system_variables.read_integer(&e, {number, {}}, out);
        return out;
    }

    TestEngine engine;
    Engine& e;
};

TEST_F(RunningEngine, AScaledMainWindowMapsTheMouseBackToLogicalPixels) {
    display::GameWindow& main = e.windows.main();
    ASSERT_EQ(main.logical_width, 640);
    e.presenter.geometry.present_width = 1280;
    e.presenter.geometry.present_height = 960;
    device().move_cursor(*main.window, 201, 101);
    engine.run(1);
    EXPECT_EQ(system_variable(format::SystemVariable::MouseX), 100); // 201 * 640 / 1280
    EXPECT_EQ(system_variable(format::SystemVariable::MouseY), 50);  // 101 * 480 / 960
    EXPECT_EQ(system_variable(format::SystemSeries::MouseXOfWindow), 100);
    device().move_cursor(*main.window, 1280, 0);
    engine.run(1);
    EXPECT_TRUE(e.input.mouse[0].outside);
}

TEST_F(RunningEngine, ScriptedMovesLandOnTheLogicalPixelOfAScaledWindow) {
    e.presenter.geometry.present_width = 960; // one and a half times: not every window pixel is a logical one
    e.presenter.geometry.present_height = 720;
    input::InputFileError error;
    e.input.script = input::InputScript::parse("1 mouse-move 101 33\n", error);
    ASSERT_TRUE(e.input.script);
    input::post_scripted_events(e);
    e.pump_events(e);
    engine.run(1);
    EXPECT_EQ(e.input.mouse[0].x, 101);
    EXPECT_EQ(e.input.mouse[0].y, 33);
    EXPECT_EQ(e.input.codes.counter(input::MouseMoved), 1);
}

TEST_F(RunningEngine, AHeldKeyHidesTheCursorAfterTwoAndAHalfSeconds) {
    send(platform::EventKind::KeyDown, 'A'); // the timer starts in step 1, at 0 ms
    // At 60 frames per second the steps last 16 or 17 ms: step 151 starts at 2499 ms, step 152
    // at 2516 ms, the first start after 0 + 2500 ms.
    engine.run(151);
    EXPECT_TRUE(device().cursor_shown());
    engine.run(1);
    EXPECT_FALSE(device().cursor_shown());
    engine.run(10);
    EXPECT_FALSE(device().cursor_shown());
    send(platform::EventKind::MouseMove);
    engine.run(1);
    EXPECT_TRUE(device().cursor_shown());
}

} // namespace
} // namespace qelmar::test
