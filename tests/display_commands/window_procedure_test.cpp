// The window procedure: events of the window system as the headless back-end delivers them, and
// what each does to the engine (activation and the pause, closing, sizes, dropped files, the
// window event values).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "display/commands/display_commands.h"
#include "engine/engine.h"
#include "support/process.h"
#include "support/source_game.h"

namespace qelmar {
namespace {

using platform::Event;
using platform::EventKind;
using test::SourceGame;

// A 640 x 480 game that copies the window event values and the dropped files into variables
// every frame.
const char* kGame = R"(config width=640, height=480
global int events[4]
global int drops
global str first_drop
*SYSTEM_START
LET events[0] = SYS.WINDOWEVENT1
LET events[1] = SYS.WINDOWEVENT2
LET events[2] = SYS.WINDOWEVENT3
LET drops = SYS.DROPCOUNT
IF drops > 0
    LET first_drop = SYS.DROPFILE[0]
IFEND
WAIT 1
GOTO *SYSTEM_START
)";

// Each test starts kGame afresh, and post() sends one event to the main window and pumps it at
// once, so its effect on the engine can be checked before the game runs another frame.
class WindowProcedure : public testing::Test {
  protected:
    // post() reads main().window->id(), so the game must have started and made its main window
    // before any test posts an event.
    WindowProcedure() : game(kGame) { EXPECT_TRUE(game.started()); }
    Engine& e() { return game.engine(); }
    display::GameWindow& main() { return e().windows.main(); }
    // For a Size event, x and y carry the new client width and height.
    void post(EventKind kind, int x = 0, int y = 0) {
        Event ev;
        ev.kind = kind;
        ev.window = main().window->id();
        ev.x = x;
        ev.y = y;
        e().platform->windows->post(ev);
        display::pump_events(e());
    }
    SourceGame game;
};

TEST_F(WindowProcedure, AnInactiveMainWindowPausesTheEngineAndThePlayClocks) {
    e().run.background_mode = false; // as after SCREEN RUNINACTIVE=0
    game->run(1);
    engine::Shell& s = e().shell;
    // A stopped clock 2 shows that only running clocks are moved on by the time spent paused.
    s.play_clock_running[2] = false;
    const auto base = s.play_clock_base;
    post(EventKind::Deactivate);
    EXPECT_FALSE(main().active);
    EXPECT_TRUE(e().run.paused);
    // While paused, 500 passes on the engine's clock; on activation, clock 0's base moves on by
    // that 500 so the pause is not counted as play.
    e().clock->sleep(500);
    post(EventKind::Activate);
    EXPECT_FALSE(e().run.paused);
    EXPECT_EQ(s.play_clock_base[0], base[0] + 500);
    EXPECT_EQ(s.play_clock_base[2], base[2]); // a stopped clock is left alone
    // In the background the engine never pauses.
    e().run.background_mode = true;
    // With background_mode set, a deactivation leaves run.paused false.
    post(EventKind::Deactivate);
    EXPECT_FALSE(e().run.paused);
}

// Each mode gets a fresh game, because End and Confirm end theirs.
TEST(WindowClose, FollowsTheCloseMode) {
    struct Case {
        display::CloseMode mode;
        bool ends;
    };
    // Report keeps the game running and only publishes the request; End and Confirm both end it
    // with quit set to 1, Confirm after its answer.
    for (Case c : {Case{display::CloseMode::Report, false}, Case{display::CloseMode::End, true},
                   Case{display::CloseMode::Confirm, true}}) {
        SourceGame g(kGame);
        Engine& engine = g.engine();
        engine.windows.main().close_mode = c.mode;
        Event ev;
        ev.kind = EventKind::Close;
        ev.window = engine.windows.main().window->id();
        engine.platform->windows->post(ev);
        testing::internal::CaptureStderr(); // the confirmation, answered Yes
        display::pump_events(engine);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine.run.running, !c.ends) << int(c.mode);
        EXPECT_EQ(engine.run.quit, c.ends ? 1 : 0) << int(c.mode);
        if (c.ends) continue;
        // Two frames let the game's loop copy SYS.WINDOWEVENT3 into events[2].
        g->run(2);
        EXPECT_EQ(g.integer("events", 2), 1); // the close request of window 0
    }
}

TEST_F(WindowProcedure, APlainMainWindowKeepsItsAspectRatioWhenResized) {
    // A 1000 x 600 request keeps the height and takes the width from the 640 x 480 ratio: 600 × 4
    // / 3 = 800.
    post(EventKind::Size, 1000, 600);
    int w, h;
    main().window->client_size(w, h);
    EXPECT_EQ(w, 800); // 600 × 4 / 3
    EXPECT_EQ(h, 600);
    EXPECT_EQ(e().presenter.geometry.present_width, 800);
    EXPECT_EQ(e().presenter.geometry.present_height, 600);
    // A width of 800 gives a height of 800 × 3 / 4 = 600, so the 1000 asked for is not kept.
    post(EventKind::Size, 800, 1000);
    main().window->client_size(w, h);
    EXPECT_EQ(h, 600);
}

TEST_F(WindowProcedure, MaximizingFitsThePictureAndRestoringPutsTheSizesBack) {
    post(EventKind::Maximize);
    EXPECT_TRUE(e().presenter.geometry.maximized);
    // Maximized, the picture fits the 1920 x 1080 area at 1080 × 4 / 3 = 1440 wide, while the area
    // keeps the full 1920.
    post(EventKind::Size, 1920, 1080);
    const display::PresentGeometry& g = e().presenter.geometry;
    EXPECT_EQ(g.present_width, 1440);
    EXPECT_EQ(g.present_height, 1080);
    EXPECT_EQ(g.area_width, 1920);
    // Restoring puts both the picture and the area back at the game's 640.
    post(EventKind::Restore);
    EXPECT_FALSE(g.maximized);
    EXPECT_EQ(g.present_width, 640);
    EXPECT_EQ(g.area_width, 640);
    // Minimizing when it is not allowed: the request is still published.
    main().minimize_allowed = false;
    post(EventKind::Minimize);
    // Two frames let the loop copy SYS.WINDOWEVENT1 and SYS.WINDOWEVENT2 into events[0] and
    // events[1].
    game->run(2);
    EXPECT_EQ(game.integer("events", 0), 1);
    EXPECT_EQ(game.integer("events", 1), 1);
}

TEST_F(WindowProcedure, DroppedFilesInTheEnginesForm) {
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "dir");
    std::ofstream(folder / "a.txt") << "x";
    Event ev;
    ev.kind = EventKind::DropFiles;
    ev.window = main().window->id();
    // The directory comes first, so it is SYS.DROPFILE[0].
    ev.files = {(folder / "dir").string(), (folder / "a.txt").string()};
    e().platform->windows->post(ev);
    display::pump_events(e());
    game->run(2);
    EXPECT_EQ(game.integer("drops"), 2);
    std::string first = game.text("first_drop");
    // In the engine's form, separators are backslashes and a directory ends with one.
    EXPECT_EQ(first.find('/'), std::string::npos);
    EXPECT_EQ(first.back(), '\\');
    EXPECT_NE(first.find("\\dir\\"), std::string::npos);
    // The second entry is the file, kept in the order posted.
    EXPECT_EQ(e().windows.dropped_files[1].back(), 't');
}

} // namespace
} // namespace qelmar
