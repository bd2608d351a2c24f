// WINDOW, WINDOWHIDE, WINDOWGET and SCREEN in games compiled in memory: their reports, the life of
// a sub-window, and what the main window shows (and where its mouse lands) when it is scaled by
// whole factors, letterboxed in fullscreen or drawn on a high-density display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "display/commands/display_commands.h"
#include "display/commands/window_modes.h"
#include "engine/engine.h"
#include "support/process.h"
#include "support/source_game.h"

namespace qelmar {
namespace {

using test::SourceGame;

// Sets an environment variable for the life of the object (the headless display is read from
// one when an engine starts).
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A game that runs `body` once and then waits.
std::string game(const std::string& config, const std::string& body) {
    return config + "\nglobal int value\nglobal str text\n*SYSTEM_START\n" + body +
           "\n*IDLE\nWAIT 1\nGOTO *IDLE\n";
}

TEST(WindowReports, EachRefusalReportsItsCodeAndEndsTheGame) {
    struct Case {
        const char* body;
        int code;
    };
    const Case cases[] = {
        {"WINDOW NO=1, WIDTH=200", 101320},       // a new window needs a title
        {"WINDOW NO=0, ZORDER=3", 101310},        // only a sub-window goes behind the main one
        {"WINDOW NO=0, CLOSEMODE=3", 101310},     // the main window cannot close alone
        {"WINDOW NO=0, CLOSEMODE=-1", 101310},
        {"WINDOWHIDE NO=0", 101330},              // the main window cannot be hidden
        {"WINDOWGET NO=0, VAR=text, EXIST=1", 101140}, // a number into a text variable
        {"WINDOWGET NO=0, VAR=value, TITLE=1", 101140}, // a text into a number variable
        {"WINDOW NO=0, LAYERSET=\"nothing/\"", 101250},
        {"WINDOW NO=0, LAYERSET=\"a b/\"", 100242},
        {"WINDOW NO=0, CLICKMASK=\"gone\"", 101250},
    };
    for (const Case& c : cases) {
        SourceGame g(game("config width=640, height=480", c.body));
        testing::internal::CaptureStderr();
        g->run(2);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g->last_report(), c.code) << c.body;
        EXPECT_TRUE(g->quit()) << c.body;
    }
}

TEST(WindowReports, AnEmptyLayerSetIsRefusedWithAMessageAndEndsTheGame) {
    SourceGame g(game("config width=640, height=480",
                      "LAYER \":empty/\", ORDER=1, WIDTH=0, HEIGHT=0\n"
                      "WINDOW NO=0, LAYERSET=\":empty/\""));
    testing::internal::CaptureStderr();
    g->run(2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("サイズが 0x0 のレイヤセット"), std::string::npos) << err;
    EXPECT_TRUE(g->quit());
    EXPECT_EQ(g.engine().windows.main().layer_set, nullptr);
}

TEST(SubWindow, ClosesAloneAndIsMadeAgainByTheNextWindowCommand) {
    SourceGame g(game("config width=640, height=480\nglobal int exists[2]",
                      "WINDOW NO=1, TITLE=\"one\", CLOSEMODE=3\n"
                      "WAIT 2\n"
                      "WINDOWGET NO=1, VAR=exists[0], EXIST=1\n"
                      "WINDOW NO=1, TITLE=\"again\"\n"
                      "WINDOWGET NO=1, VAR=exists[1], EXIST=1"));
    Engine& e = g.engine();
    g->run(1);
    display::GameWindow& sub = e.windows.windows[1];
    ASSERT_TRUE(sub.window);
    platform::Event close;
    close.kind = platform::EventKind::Close;
    close.window = sub.window->id();
    e.platform->windows->post(close);
    display::pump_events(e);
    EXPECT_FALSE(sub.window);
    EXPECT_TRUE(e.run.running); // the game goes on without it
    g->run(3);
    EXPECT_EQ(g.integer("exists", 0), 0);
    EXPECT_EQ(g.integer("exists", 1), 1);
    EXPECT_EQ(sub.title, "again");
}

// Every pixel of the window is black outside the picture, and each game pixel (x, y) is the
// k × k block at offset + k × (x, y).
void expect_whole_blocks(OwnedSurface window, OwnedSurface picture, int k, int left,
                         int top) {
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const int px = (x - left) / k, py = (y - top) / k;
            const bool inside = x >= left && y >= top && px < picture.width && py < picture.height;
            const uint32_t want = inside ? picture.view().row32(py)[px] : 0xFF000000u;
            ASSERT_EQ(window.view().row32(y)[x], want) << x << "," << y;
        }
}

// A 128 x 96 picture of grey dots on black, every dot a pixel of its own.
const char* kDots = "LAYER \"a\", NO=1, FILE=\"\", X=5, Y=7\n"
                    "LAYER \"b\", NO=1, FILE=\"\", X=127, Y=95\n"
                    "LAYER \"c\", NO=1, FILE=\"\", X=0, Y=0";

TEST(IntegerScaling, EveryGamePixelIsAWholeBlockCentredInTheWindow) {
    SourceGame g(game("config width=128, height=96",
                      std::string(kDots) + "\nWINDOW NO=0, VIEWWIDTH=300"));
    Engine& e = g.engine();
    e.presenter.integer_scaling = true;
    g->run(2);
    // The window is 300 x 225: twice the picture fits (256 x 192), centred at (22, 16).
    const display::PresentGeometry& geometry = e.presenter.geometry;
    EXPECT_EQ(geometry.present_width, 256);
    EXPECT_EQ(geometry.present_height, 192);
    EXPECT_EQ(geometry.offset_x, 22);
    EXPECT_EQ(geometry.offset_y, 16);
    OwnedSurface shown;
    ASSERT_TRUE(e.windows.main().window->last_presented(shown));
    ASSERT_EQ(shown.width, 300);
    ASSERT_EQ(shown.height, 225);
    expect_whole_blocks(shown, display::presented_picture(e.windows.main()), 2, 22, 16);
    // The mouse over the letterbox's picture lands on its game pixel: (22 + 2 × 5, 16 + 2 × 7).
    auto& device = *e.platform->input;
    device.move_cursor(*e.windows.main().window, 22 + 2 * 5 + 1, 16 + 2 * 7 + 1);
    g->run(1);
    EXPECT_EQ(e.input.mouse[0].x, 5);
    EXPECT_EQ(e.input.mouse[0].y, 7);
}

TEST(IntegerScaling, FullscreenShowsTheLargestWholeMultipleLetterboxed) {
    ScopedVariable display("QELMAR_HEADLESS_DISPLAY", "1000x700");
    SourceGame g(game("config width=128, height=96",
                      std::string(kDots) + "\nWINDOW NO=0, FULLSCREEN=1"));
    Engine& e = g.engine();
    e.presenter.integer_scaling = true;
    g->run(2);
    // 7 × 128 = 896 fits 1000, 7 × 96 = 672 fits 700: centred at (52, 14).
    OwnedSurface shown;
    ASSERT_TRUE(e.windows.main().window->last_presented(shown));
    ASSERT_EQ(shown.width, 1000);
    ASSERT_EQ(shown.height, 700);
    EXPECT_EQ(e.presenter.geometry.offset_x, 52);
    EXPECT_EQ(e.presenter.geometry.offset_y, 14);
    expect_whole_blocks(shown, display::presented_picture(e.windows.main()), 7, 52, 14);
}

TEST(Fullscreen, TheMouseLandsOnTheLetterboxedPicture) {
    ScopedVariable display("QELMAR_HEADLESS_DISPLAY", "1920x1080");
    SourceGame g(game("config width=800, height=600", "WINDOW NO=0, FULLSCREEN=1"));
    Engine& e = g.engine();
    g->run(1);
    // Fit: 1440 x 1080 at (240, 0). Window pixel 240 + 719 is logical 719 × 800 / 1440 = 399.
    const display::PresentGeometry& geometry = e.presenter.geometry;
    EXPECT_EQ(geometry.present_width, 1440);
    EXPECT_EQ(geometry.offset_x, 240);
    e.platform->input->move_cursor(*e.windows.main().window, 240 + 719, 1079);
    g->run(1);
    EXPECT_EQ(e.input.mouse[0].x, 399);
    EXPECT_EQ(e.input.mouse[0].y, 599); // 1079 × 600 / 1080
    EXPECT_FALSE(e.input.mouse[0].outside);
}

TEST(Fullscreen, ADepthTheDisplayDoesNotOfferKeepsThePlainWindowOnlyWhenTheModeChanges) {
    // The headless display offers its 1920 x 1080 at 32 bits only. A window that merely covers
    // the desktop needs no mode of the display.
    for (bool mode_change : {true, false}) {
        SCOPED_TRACE(mode_change ? "mode change" : "desktop");
        SourceGame g(game("config width=640, height=480", "WINDOW NO=0, FULLSCREEN=1"));
        Engine& e = g.engine();
        e.settings.display_mode_change = mode_change;
        e.windows.fullscreen_depth = 16;
        testing::internal::CaptureStderr();
        g->run(1);
        std::string err = testing::internal::GetCapturedStderr();
        const bool refused =
            err.find("1920 x 1080 解像度でのフルスクリーンに対応していません") != std::string::npos;
        EXPECT_EQ(refused, mode_change) << err;
        EXPECT_EQ(e.presenter.geometry.fullscreen, !mode_change);
        EXPECT_EQ(e.presenter.geometry.present_width, mode_change ? 640 : 1440);
        EXPECT_FALSE(e.run.quit);
    }
}

TEST(Fullscreen, AltEnterSwitchesItOnAndOff) {
    SourceGame g(game("config width=640, height=480", ""));
    Engine& e = g.engine();
    auto key = [&](platform::EventKind kind, int vk) {
        platform::Event ev;
        ev.kind = kind;
        ev.window = e.windows.main().window->id();
        ev.key = vk;
        e.platform->windows->post(ev);
        display::pump_events(e);
    };
    key(platform::EventKind::KeyDown, 0x0D); // Enter alone
    EXPECT_FALSE(e.presenter.geometry.fullscreen);
    key(platform::EventKind::KeyUp, 0x0D);
    key(platform::EventKind::KeyDown, 0xA4); // left Alt
    key(platform::EventKind::KeyDown, 0x0D);
    EXPECT_TRUE(e.presenter.geometry.fullscreen);
    key(platform::EventKind::KeyUp, 0x0D);
    key(platform::EventKind::KeyDown, 0x0D);
    EXPECT_FALSE(e.presenter.geometry.fullscreen);
    e.options.alt_enter = false;
    key(platform::EventKind::KeyDown, 0x0D);
    EXPECT_FALSE(e.presenter.geometry.fullscreen);
}

TEST(HighDensity, TheMainWindowPresentsAtItsPixelsAndTheMouseMapsBack) {
    ScopedVariable display("QELMAR_HEADLESS_DISPLAY", "1920x1080 dpi=192");
    SourceGame g(game("config width=128, height=96",
                      std::string(kDots) + "\nWINDOW NO=1, TITLE=\"sub\""));
    Engine& e = g.engine();
    e.presenter.integer_scaling = true;
    g->run(2);
    display::GameWindow& main = e.windows.main();
    int width, height;
    main.window->client_size(width, height);
    EXPECT_EQ(width, 128); // the window has the game's size in the window system's units...
    EXPECT_EQ(e.presenter.geometry.present_width, 256); // ...and twice as many pixels
    EXPECT_EQ(e.presenter.geometry.present_height, 192);
    OwnedSurface shown;
    ASSERT_TRUE(main.window->last_presented(shown));
    expect_whole_blocks(shown, display::presented_picture(main), 2, 0, 0);
    e.platform->input->move_cursor(*main.window, 255, 191);
    g->run(1);
    EXPECT_EQ(e.input.mouse[0].x, 127);
    EXPECT_EQ(e.input.mouse[0].y, 95);
    // A sub-window is enlarged too: its 128 x 128 units are 256 x 256 pixels.
    ASSERT_TRUE(e.windows.windows[1].window->last_presented(shown));
    EXPECT_EQ(shown.width, 256);
    EXPECT_EQ(shown.height, 256);
    // Its pixel (201, 99) is its logical pixel (100, 49).
    e.platform->input->move_cursor(*e.windows.windows[1].window, 201, 99);
    g->run(1);
    EXPECT_EQ(e.input.mouse[1].x, 100);
    EXPECT_EQ(e.input.mouse[1].y, 49);
}

TEST(WindowMemory, ThePlayersSizeComesBackForTheSamePicture) {
    test::TempFolder config;
    ScopedVariable home("XDG_CONFIG_HOME", config.path().string());
    {
        SourceGame g(game("config width=640, height=480", "WINDOW NO=0, VIEWWIDTH=1000"));
        g->run(1);
        display::remember_window_size(g.engine());
        EXPECT_TRUE(std::filesystem::exists(display::window_memory_file(g.engine())));
    }
    SourceGame g(game("config width=640, height=480", ""));
    Engine& e = g.engine();
    display::restore_window_size(e);
    int width, height;
    e.windows.main().window->client_size(width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 750);
    EXPECT_EQ(e.presenter.geometry.present_width, 1000);
    // A game of another size keeps its own.
    SourceGame other(game("config width=320, height=240", ""));
    display::restore_window_size(other.engine());
    other.engine().windows.main().window->client_size(width, height);
    EXPECT_EQ(width, 320);
}

TEST(ClickMask, ItsNonBlackPixelsDragTheWindow) {
    SourceGame g(game("config width=320, height=240",
                      "LAYER \"bar/\", ORDER=1, WIDTH=40, HEIGHT=30, X=100, Y=50\n"
                      "LAYER \"bar/handle\", NO=1, FILE=\"\", X=10, Y=20\n"
                      "WINDOW NO=0, CLICKMASK=\"bar/handle.1\", VIEWWIDTH=640"));
    Engine& e = g.engine();
    g->run(1);
    display::GameWindow& main = e.windows.main();
    // The grey pixel lies at (110, 70) of the picture, shown twice as large.
    EXPECT_TRUE(display::on_click_mask(e, main, 220, 140));
    EXPECT_TRUE(display::on_click_mask(e, main, 221, 141));
    EXPECT_FALSE(display::on_click_mask(e, main, 222, 140));
    EXPECT_FALSE(display::on_click_mask(e, main, 218, 140));
    EXPECT_FALSE(display::on_click_mask(e, main, -1, -1));
}

} // namespace
} // namespace qelmar
