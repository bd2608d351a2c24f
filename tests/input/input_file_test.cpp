// Input files: every event read and written back, malformed lines named by their number, the
// events handed out by frame step, recordings.
#include <gtest/gtest.h>

#include "input/input.h"
#include "input/input_file.h"
#include "input/recorder.h"
#include "support/process.h"

namespace qelmar::input {
namespace {

// Each line parses to an event and formats back to its canonical form. Leading and extra
// whitespace and trailing comments are dropped, 0x0D becomes 13, and text escapes stay escaped.
// Frame 0 is accepted.
TEST(InputFile, EveryEventReadsAndWritesBack) {
    struct Case {
        const char* line;
        const char* written; // the canonical form
    } cases[] = {
        {"1 key-down 13", "1 key-down 13"},
        {"  2\tkey-up 0x0D   # Enter", "2 key-up 13"},
        {"3 mouse-move -5 700", "3 mouse-move -5 700"},
        {"4 mouse-down left", "4 mouse-down left"},
        {"4 mouse-up x2", "4 mouse-up x2"},
        {"5 mouse-wheel -273", "5 mouse-wheel -273"},
        {"6 joy-button 15 32 down", "6 joy-button 15 32 down"},
        {"6 joy-axis 0 y 65535", "6 joy-axis 0 y 65535"},
        {"7 text あいう", "7 text あいう"},
        {"7 text a\\sb\\#c\\\\ # comment", "7 text a\\sb\\#c\\\\"},
        {"8 close", "8 close"},
        {"0 key-down 255", "0 key-down 255"},
    };
    for (const auto& c : cases) {
        InputEvent e;
        std::string error;
        ASSERT_EQ(parse_input_line(c.line, e, error), LineKind::Event) << c.line << ": " << error;
        EXPECT_EQ(format_input_line(e), c.written);
    }
    InputEvent e;
    std::string error;
    ASSERT_EQ(parse_input_line("7 text a\\sb\\#c\\\\", e, error), LineKind::Event);
    EXPECT_EQ(e.text, "a b#c\\");
    // A line holding only a comment, or nothing, is Empty rather than an Error.
    EXPECT_EQ(parse_input_line("   # only a comment", e, error), LineKind::Empty);
    EXPECT_EQ(parse_input_line("", e, error), LineKind::Empty);
}

TEST(InputFile, MalformedLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* message_part;
    } cases[] = {
        {"key-down 13", "frame number"},
        {"-1 key-down 13", "frame number"},
        {"99999999999999999999 close", "frame number"},
        {"5", "event is missing"},
        {"5 key-press 13", "unknown event 'key-press'"},
        {"5 key-down", "one virtual-key number"},
        {"5 key-down 13 14", "one virtual-key number"},
        {"5 key-down 256", "from 1 to 255"},
        {"5 key-down 0", "from 1 to 255"},
        {"5 key-down 0x", "'0x'"},
        {"5 key-down +13", "'+13'"},
        {"5 mouse-move 1", "X Y"},
        {"5 mouse-move 1 y", "'y'"},
        {"5 mouse-move 1000001 0", "from -1000000 to 1000000"},
        {"5 mouse-down back", "unknown button 'back'"},
        {"5 mouse-wheel 274", "from -273 to 273"},
        {"5 joy-button 16 1 down", "joystick '16'"},
        {"5 joy-button 0 0 down", "button '0'"},
        {"5 joy-button 0 1 pressed", "down or up"},
        {"5 joy-axis 0 z 5", "axis x or y"},
        {"5 joy-axis 0 x 65536", "from 0 to 65535"},
        {"5 text", "typed text"},
        {"5 text \\q", "unknown escape"},
        {"5 text a\xff", "UTF-8"},
        {"5 text \xc0\xaf", "UTF-8"}, // an overlong '/'
        {"5 close now", "no arguments"},
    };
    // Each case must give Error with a message containing the quoted part. Together they set the
    // ranges. A frame needs a non-negative number that fits, and 20 digits do not. Keys run from 1
    // to 255, with no leading '+' and no bare '0x'. Mouse coordinates run to ±1000000 and the
    // wheel to ±273. Joysticks 16 and up are rejected, buttons start at 1, and axis values run
    // from 0 to 65535. Text must be valid UTF-8, and overlong forms are rejected.
    for (const auto& c : cases) {
        InputEvent e;
        std::string error;
        EXPECT_EQ(parse_input_line(c.line, e, error), LineKind::Error) << c.line;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.line << ": " << error;
    }
}

TEST(InputFile, AnErrorNamesItsLine) {
    InputFileError error;
    EXPECT_FALSE(InputScript::parse("# a comment\n\n1 key-down 13\r\n2 key-dwn 13\n", error));
    EXPECT_EQ(error.line, 4u);
    EXPECT_NE(error.message.find("key-dwn"), std::string::npos);
    EXPECT_FALSE(InputScript::parse("5 close\n4 close\n", error));
    EXPECT_EQ(error.line, 2u);
    EXPECT_NE(error.message.find("frame order"), std::string::npos) << error.message;
}

TEST(InputFile, EventsAreHandedOutByFrameStepInFileOrder) {
    InputFileError error;
    auto script = InputScript::parse("1 key-down 65\n1 key-down 66\n3 joy-axis 2 x 0\n"
                                     "3 joy-button 2 3 down\n7 close",
                                     error);
    ASSERT_TRUE(script) << error.message;
    InputEvent e;
    // next_due hands out one event per call whose frame is at or before the given step, in file
    // order. It returns false when none is due, as at step 2, where the next event is at frame 3.
    EXPECT_TRUE(script->next_due(1, e));
    EXPECT_EQ(e.key, 65);
    EXPECT_TRUE(script->next_due(1, e));
    EXPECT_EQ(e.key, 66);
    EXPECT_FALSE(script->next_due(2, e));
    while (script->next_due(5, e)) script->apply_joystick(e);
    EXPECT_EQ(script->joystick(2), (platform::JoystickReading{0, 32767, 4}));
    EXPECT_TRUE(script->next_due(100, e));
    EXPECT_EQ(e.type, EventType::Close);
    EXPECT_FALSE(script->next_due(100, e));
}

// What the window events leave in a recording.
TEST(Recording, KeepsWhatAReplayNeeds) {
    test::TempFolder folder;
    std::string path = (folder / "session.txt").string(), error;
    Input in;
    in.recorder = Recorder::open(path, error);
    ASSERT_TRUE(in.recorder) << error;
    // One value goes into both key and button, so the helper covers key and mouse-button events
    // alike.
    auto send = [&](platform::EventKind kind, int key, uint64_t frame) {
        platform::Event e;
        e.kind = kind;
        e.key = key;
        e.button = key;
        in.window_event(e, frame);
    };
    send(platform::EventKind::KeyDown, 'A', 1);
    send(platform::EventKind::KeyDown, 'A', 2); // a repeat: nothing new
    send(platform::EventKind::KeyDown, 'B', 2);
    send(platform::EventKind::KeyDown, 'A', 3); // a repeat that makes A the last key again
    send(platform::EventKind::MouseDown, 1, 3);
    send(platform::EventKind::KeyUp, 'C', 3); // never down: nothing to replay
    in.recorder->mouse(4, {5, 6}, false);     // where the session began: frame 0, ahead of all
    in.recorder->mouse(5, {5, 6}, false);     // unchanged, no move
    // With the last argument true, the unchanged position is written again at frame 6.
    in.recorder->mouse(6, {5, 6}, true);
    in.recorder->mouse(7, {8, 9}, false);
    // The y axis and button bits 0 and 2 are recorded as "joy-axis 1 y 0" and buttons 1 and 3. The
    // x axis at 32767 writes no line. The next reading drops bit 0, which records button 1 going
    // up.
    in.recorder->joystick(7, 1, {32767, 0, 0b101});
    in.recorder->joystick(8, 1, {32767, 0, 0b100});
    // The window loses the focus: what was held is released.
    std::array<WindowView, 4> none{};
    // All four views are inactive at frame 9, so the held mouse button and keys 65 and 66 get
    // their up events then.
    in.take_snapshot(none, 9);
    // The recorder is reset, ending it, before its file is read back.
    in.recorder.reset();
    EXPECT_EQ(test::read_text(path), "# qelmar input recording: FRAME EVENT ARGS\n"
                                     "0 mouse-move 5 6\n"
                                     "1 key-down 65\n"
                                     "2 key-down 66\n"
                                     "3 key-down 65\n"
                                     "3 mouse-down left\n"
                                     "6 mouse-move 5 6\n"
                                     "7 mouse-move 8 9\n"
                                     "7 joy-axis 1 y 0\n"
                                     "7 joy-button 1 1 down\n"
                                     "7 joy-button 1 3 down\n"
                                     "8 joy-button 1 1 up\n"
                                     "9 mouse-up left\n"
                                     "9 key-up 65\n"
                                     "9 key-up 66\n");
}

} // namespace
} // namespace qelmar::input
