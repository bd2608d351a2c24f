#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/instance_lock.h"
#include "support/process.h"

namespace qelmar::platform {
namespace {

TEST(VirtualClock, MovesOnlyWhenSleeping) {
    auto clock = make_virtual_clock();
    EXPECT_EQ(clock->now(), 0u);
    EXPECT_EQ(clock->now(), 0u);
    clock->sleep(16);
    clock->sleep(17);
    EXPECT_EQ(clock->now(), 33u);
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    std::string name = "qelmar-test-lock-" + std::to_string(::getpid());
    auto first = InstanceLock::acquire(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::acquire(name));
    EXPECT_TRUE(InstanceLock::acquire(name + "-other"));
    first.reset();
    EXPECT_TRUE(InstanceLock::acquire(name));
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporary) {
    test::TempFolder dir;
    auto path = dir / "out.json";
    ASSERT_TRUE(write_file_atomically(path, std::string_view("first")));
    ASSERT_TRUE(write_file_atomically(path, std::string_view("second")));
    EXPECT_EQ(test::read_text(path), "second");
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(write_file_atomically(dir / "missing/out.json", std::string_view("x")));
}

TEST(HeadlessDisplay, AnswersDefaultsAndQueuesPostedEvents) {
    auto display = open_headless_display();
    EXPECT_TRUE(display->headless());
    EXPECT_EQ(display->message_box("c", "t", Buttons::YesNo, Icon::None, Answer::No), Answer::No);
    Event ev;
    EXPECT_FALSE(display->poll_event(ev));
    Event close;
    close.kind = EventKind::Close;
    close.window = 3;
    display->post(close);
    ASSERT_TRUE(display->poll_event(ev));
    EXPECT_EQ(ev.kind, EventKind::Close);
    EXPECT_EQ(ev.window, 3);
    EXPECT_EQ(one_line("a\nb\r\nc"), "a\\nb\\nc");
}

} // namespace
} // namespace qelmar::platform
