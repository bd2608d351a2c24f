/*
 * Exercises the platform layer's pieces one by one: a virtual clock that only advances when asked
 * to sleep, a named instance lock, replacement of a file through an atomic write, and the headless
 * back-end. The headless tests drive one backend through its dialogs, event queue, window surface
 * and clipboard, then parse display descriptions and check window geometry under maximize,
 * restore, display-mode fullscreen and a higher dpi. Each test builds its own objects, so no state
 * carries from one test to the next.
 */
#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/headless/backend.h"
#include "platform/instance_lock.h"
#include "support/process.h"

namespace qelmar::platform {
namespace {

// Reading now() twice without sleeping gives the same 0, and the sleeps add up: 16 + 17 = 33.
TEST(VirtualClock, MovesOnlyWhenSleeping) {
    auto clock = make_virtual_clock();
    EXPECT_EQ(clock->now(), 0u);
    EXPECT_EQ(clock->now(), 0u);
    clock->sleep(16);
    clock->sleep(17);
    EXPECT_EQ(clock->now(), 33u);
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    // The process id in the name keeps test processes running at the same time from contending for
    // one lock.
    std::string name = "qelmar-test-lock-" + std::to_string(::getpid());
    auto first = InstanceLock::acquire(name);
    ASSERT_TRUE(first);
    // While the first holder lives, the same name is refused, but a different name is independent
    // and is granted.
    EXPECT_FALSE(InstanceLock::acquire(name));
    EXPECT_TRUE(InstanceLock::acquire(name + "-other"));
    // Dropping the first holder releases the name, so the next acquire succeeds.
    first.reset();
    EXPECT_TRUE(InstanceLock::acquire(name));
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporary) {
    // A fresh temporary folder, so the entry count below sees only what the two writes left
    // behind.
    test::TempFolder dir;
    auto path = dir / "out.json";
    ASSERT_TRUE(write_file_atomically(path, std::string_view("first")));
    ASSERT_TRUE(write_file_atomically(path, std::string_view("second")));
    EXPECT_EQ(test::read_text(path), "second");
    int files = 0;
    // Exactly one entry must remain after two writes: the target itself, with no temporary file
    // beside it.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
    // A write into a directory that does not exist fails and reports false.
    EXPECT_FALSE(write_file_atomically(dir / "missing/out.json", std::string_view("x")));
}

TEST(HeadlessBackend, AnswersDefaultsQueuesPostedEventsAndKeepsThePresentedPicture) {
    auto backend = open_headless_backend();
    EXPECT_TRUE(backend->headless);
    EXPECT_FALSE(backend->dialogs->interactive());
    // The headless dialogs are not interactive, so the message box returns the default answer it
    // was given instead of asking.
    EXPECT_EQ(backend->dialogs->message_box("c", "t", Buttons::YesNo, Icon::None, Answer::No),
              Answer::No);
    Event ev;
    // The queue starts empty; a posted event then comes back from poll_event with its kind and
    // window unchanged.
    EXPECT_FALSE(backend->windows->poll_event(ev));
    Event close;
    close.kind = EventKind::Close;
    close.window = 3;
    backend->windows->post(close);
    ASSERT_TRUE(backend->windows->poll_event(ev));
    EXPECT_EQ(ev.kind, EventKind::Close);
    EXPECT_EQ(ev.window, 3);
    // Both "\n" and "\r\n" become the two characters backslash and n, so the text fits on one
    // line.
    EXPECT_EQ(one_line("a\nb\r\nc"), "a\\nb\\nc");

    // The client area keeps a presented picture at its place, clipped, on black; a picture
    // with a stride wider than its rows is read row by row.
    WindowParams params;
    params.width = 3;
    params.height = 3;
    auto window = backend->windows->create_window(params);
    OwnedSurface out;
    EXPECT_FALSE(window->last_presented(out));
    // The source picture has 3 rows of 12 bytes, wider than its 2 pixels need, and byte 4 of row y
    // (its second pixel) holds 10 + y.
    std::vector<uint8_t> pixels(3 * 12, 0);
    for (int y = 0; y < 3; ++y) pixels[size_t(y) * 12 + 4] = uint8_t(10 + y);
    // Placed at (0, 1): picture row 0 lands on window row 1 (byte 12 + 4 = 10) and row 1 on window
    // row 2 (byte 24 + 4 = 11); picture row 2 would fall below the 3-row window and is dropped.
    window->present({pixels.data(), 2, 3, 12}, 0, 1);
    ASSERT_TRUE(window->last_presented(out));
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.bytes.size(), 36u);
    // Window row 0 is uncovered, so it stays black; the pixel's fourth byte is 0xFF.
    EXPECT_EQ(out.bytes[0], 0);  // row 0: black
    EXPECT_EQ(out.bytes[3], 0xFF);
    EXPECT_EQ(out.bytes[12 + 4], 10);
    EXPECT_EQ(out.bytes[24 + 4], 11); // the picture's last row is cut off
    // After blank() a picture is still reported, but the area the earlier picture covered is black
    // again.
    window->blank();
    ASSERT_TRUE(window->last_presented(out));
    EXPECT_EQ(out.bytes[12 + 4], 0);

    // Non-ASCII UTF-8 text comes back from the clipboard byte for byte.
    backend->clipboard->set_text("テキスト");
    EXPECT_EQ(backend->clipboard->text(), "テキスト");
}

} // namespace
} // namespace qelmar::platform

namespace qelmar::platform {
namespace {

TEST(HeadlessDisplayText, GivesTheSizeDensityAndModesOrNothing) {
    // A size, then optional dpi= and modes= fields; the desktop and a mode given without a depth
    // both get depth 32.
    auto display = parse_headless_display("1280x720 dpi=144 modes=800x600x16,1024x768");
    ASSERT_TRUE(display);
    EXPECT_EQ(display->desktop, (DisplayMode{1280, 720, 32}));
    EXPECT_EQ(display->dpi, 144);
    EXPECT_EQ(display->modes, (std::vector<DisplayMode>{{800, 600, 16}, {1024, 768, 32}}));
    // Each bad text has to yield nothing: empty or partial sizes, empty values, dpi=9, a trailing
    // comma, an unknown field, a zero or oversized width and too many dimensions.
    for (const char* bad : {"", "1280", "1280x", "x720", "1280x720 dpi=", "1280x720 dpi=9",
                            "1280x720 modes=", "1280x720 modes=800x600,", "1280x720 colour=1",
                            "0x720", "1280x720x8x8", "99999x720"})
        EXPECT_FALSE(parse_headless_display(bad)) << bad;
}

TEST(HeadlessWindow, MaximizesGoesFullscreenAndComesBack) {
    HeadlessDisplay display;
    display.desktop = {1600, 900, 32};
    display.modes = {{800, 600, 32}};
    auto backend = open_headless_backend(display);
    WindowParams params;
    params.width = 400;
    params.height = 300;
    auto window = backend->windows->create_window(params);
    auto geometry = [&] {
        int x, y, w, h;
        window->position(x, y);
        window->client_size(w, h);
        return std::vector<int>{x, y, w, h};
    };
    // A 400x300 window on a 1600x900 desktop is centred at ((1600 - 400) / 2, (900 - 300) / 2) =
    // (600, 300).
    EXPECT_EQ(geometry(), (std::vector<int>{600, 300, 400, 300})); // centred
    window->maximize();
    // Maximizing fills the whole desktop from the origin; restoring brings back the centred
    // geometry.
    EXPECT_EQ(geometry(), (std::vector<int>{0, 0, 1600, 900}));
    window->restore();
    EXPECT_EQ(geometry(), (std::vector<int>{600, 300, 400, 300}));
    // A mode the display does not offer is refused; one it offers becomes the monitor's.
    EXPECT_FALSE(window->set_fullscreen(Fullscreen::DisplayMode, {1024, 768, 32}));
    ASSERT_TRUE(window->set_fullscreen(Fullscreen::DisplayMode, {800, 600, 32}));
    EXPECT_EQ(geometry(), (std::vector<int>{0, 0, 800, 600}));
    EXPECT_EQ(window->monitor().mode, (DisplayMode{800, 600, 32}));
    // Leaving fullscreen restores both the window's geometry and the monitor's desktop mode.
    ASSERT_TRUE(window->set_fullscreen(Fullscreen::Off, {}));
    EXPECT_EQ(geometry(), (std::vector<int>{600, 300, 400, 300}));
    EXPECT_EQ(window->monitor().mode, (DisplayMode{1600, 900, 32}));
    // At 192 dpi every unit is two pixels.
    display.dpi = 192;
    // A second backend is opened for the changed dpi; the window asks for the same 400x300 units.
    auto dense = open_headless_backend(display);
    auto big = dense->windows->create_window(params);
    int pw, ph;
    big->pixel_size(pw, ph);
    EXPECT_EQ(pw, 800);
    EXPECT_EQ(ph, 600);
}

} // namespace
} // namespace qelmar::platform
