// The message record and the reveal step under a test clock. Glyphs come from the system's
// IPAGothic face, which has fixed pitch: a double-byte character advances by the size, a
// single-byte one by half of it, whatever the glyphs look like.
#include <gtest/gtest.h>

#include <map>

#include "common/sjis.h"
#include "graphics/text/text.h"
#include "text_fixture.h"

namespace qelmar::text {
namespace {

using test::TestTarget;
using Position = std::pair<int, int>;

// Every test reveals in mode 1 with IPAGothic in slot 0. The input callback returns the counter
// for a code, or 0 when it has none. A counter of exactly 1 is a press in this frame; larger
// values mean the code has been held since earlier frames. Codes 1 and 13 pass click waits and
// code 17 skips.
class MessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(core.styles.select_font("IPAGothic")) << "fonts-ipafont-gothic is needed";
        message.settings.mode = 1;
        message.set_input([this](int32_t code) {
            auto it = counters.find(code);
            return it == counters.end() ? int64_t(0) : it->second;
        });
    }

    // An ASSERT inside a helper returns only from the helper, so the test itself carries on after
    // a failed append.
    void say(const char* utf8) { ASSERT_EQ(message.append_text(utf8_to_sjis(utf8)), 0); }
    void control(char kind) { ASSERT_EQ(message.append_control(kind), 0); }
    RevealResult step(uint32_t now) { return message.reveal_step(&target, now); }
    // Replacing the target also discards its change marks and pixels.
    void use_target(int width, int height) { target = TestTarget(width, height); }
    // Where the glyphs were drawn, from the areas they marked changed (size 20 × 20).
    std::vector<Position> glyphs_drawn() const {
        // Only 20 × 20 marks are glyphs at size and line height 20. A page clear marks the whole
        // layer and is left out.
        std::vector<Position> at;
        for (const TextRect& r : target.marks)
            if (r.width == 20 && r.height == 20) at.emplace_back(r.x, r.y);
        return at;
    }
    Position cursor() const { return {message.cursor_x(), message.cursor_y()}; }

    std::unique_ptr<platform::Fonts> fonts = platform::make_system_fonts();
    TextCore core{*fonts};
    MessageDisplay& message = core.message;
    TestTarget target{200, 200};
    std::map<int32_t, int64_t> counters;
};

// Each item takes the style of the moment it is appended, so the line break after the click wait
// moves down by 30. end_message appends the click wait, the page clear and the end ("CPE"). The
// press at 88 passes that click wait. The page clear and the end follow in the next frame, which
// releases the message and empties the record.
TEST_F(MessageTest, ItemsCarryTheStyleAndDelayOfTheMomentAndTheRecordClearsOnRelease) {
    message.settings.delay = 40;
    say("Aあ");
    control(kClickWait);
    core.styles.slot(0).line_height = 30;
    control(kLineBreak);
    message.settings.wait_click = 1;
    message.settings.wait_page_clear = 1;
    ASSERT_EQ(message.end_message(), 0);
    EXPECT_EQ(message.text(), utf8_to_sjis("Aあ"));
    EXPECT_EQ(message.item_kinds(), "12CRCPE");
    EXPECT_EQ(message.item_count(), 7);

    // The first character appears at once; "あ" is due its own delay of 40 ms later ("A" has
    // half of it).
    step(0);
    EXPECT_EQ(cursor(), Position(10, 0));
    step(39);
    EXPECT_EQ(cursor(), Position(10, 0));
    step(40);
    EXPECT_EQ(cursor(), Position(30, 0));
    EXPECT_TRUE(message.waiting());
    counters[1] = 1;
    step(56);
    EXPECT_FALSE(message.waiting());
    counters[1] = 2;
    step(72); // the line break, then the click wait that TEXTWAIT added
    EXPECT_EQ(cursor(), Position(0, 30));
    EXPECT_TRUE(message.waiting());
    counters[1] = 1;
    EXPECT_FALSE(step(88).released);
    const RevealResult last = step(104);
    EXPECT_TRUE(last.released);
    EXPECT_EQ(message.item_count(), 0);
    EXPECT_EQ(message.text(), "");
    EXPECT_EQ(message.item_kinds(), "");
    EXPECT_FALSE(message.waiting());
    EXPECT_EQ(cursor(), Position(0, 0)); // the page clear
}

// With no delay, all ten characters are revealed in a single call, the message is released and the
// layer is marked as having alpha.
TEST_F(MessageTest, ADelayOfZeroRevealsEverythingInOneFrame) {
    say("あいうえおかきくけこ");
    control(kEnd);
    const RevealResult result = step(5);
    EXPECT_TRUE(result.released);
    EXPECT_EQ(result.report, 0);
    EXPECT_EQ(glyphs_drawn().size(), 10u);
    EXPECT_TRUE(target.alpha);
}

TEST_F(MessageTest, TheFirstCharacterAppearsAtOnceThenOnePerDelay) {
    message.settings.delay = 50;
    say("あいうえおかきくけこ");
    control(kEnd);
    // Frames of 16 and 17 ms; the k-th further character is due at 50 k ms.
    uint32_t now = 1000;
    for (int frame = 0; frame < 20; ++frame) {
        step(now);
        const uint32_t elapsed = now - 1000;
        // The first character is drawn at once and one more follows each 50 ms, capped at 10. For
        // example, at 98 ms elapsed there are 1 + 98 / 50 = 2 glyphs.
        ASSERT_EQ(glyphs_drawn().size(), std::min<size_t>(10, 1 + elapsed / 50))
            << "at " << elapsed << " ms";
        now += frame % 3 == 2 ? 17 : 16;
    }
}

// Unsigned subtraction across the wrap gives 0x40 - 0xFFFFFFF0 = 0x50, that is 80 ms. That passes
// the 50 ms delay, so the second character is due.
TEST_F(MessageTest, TheClockMayWrapAround) {
    message.settings.delay = 50;
    say("あい");
    control(kEnd);
    step(0xFFFFFFF0u);
    step(0x40);
    EXPECT_EQ(glyphs_drawn().size(), 2u);
}

// A counter of 5 is a held code and does not pass the wait; 13 at 1 does. "い" is drawn only in the
// next frame, which also releases the message.
TEST_F(MessageTest, AClickWaitHoldsUntilAnAdvanceCodeIsPressedInThisFrame) {
    say("あ");
    control(kClickWait);
    say("い");
    control(kEnd);
    EXPECT_FALSE(step(0).released);
    EXPECT_TRUE(message.waiting());
    counters[1] = 5; // held since earlier frames: not a press
    EXPECT_FALSE(step(16).released);
    EXPECT_TRUE(message.waiting());
    counters[1] = 0;
    counters[13] = 1;
    EXPECT_FALSE(step(32).released);
    EXPECT_FALSE(message.waiting());
    counters[13] = 2;
    EXPECT_TRUE(step(48).released);
    EXPECT_EQ(glyphs_drawn(), (std::vector<Position>{{0, 0}, {20, 0}}));
}

// With both advance codes set to zero, even codes 1 and 13 pressed at 1 cannot pass the click
// wait.
TEST_F(MessageTest, AnAdvanceCodeOfZeroMeansNone) {
    message.settings.advance_codes[0] = MessageSettings::input_code(0);
    message.settings.advance_codes[1] = MessageSettings::input_code(0);
    say("あ");
    control(kClickWait);
    control(kEnd);
    counters[1] = counters[13] = 1;
    step(0);
    step(16);
    EXPECT_TRUE(message.waiting());
}

// The press at 16 draws nothing at once. The next frame shows everything up to the click wait,
// three glyphs, and then waits.
TEST_F(MessageTest, AnAdvancePressWhileRevealingShowsTheRestNextFrame) {
    message.settings.delay = 1000;
    say("あいう");
    control(kClickWait);
    say("え");
    control(kEnd);
    step(0);
    counters[1] = 1;
    step(16);
    EXPECT_EQ(glyphs_drawn().size(), 1u);
    counters[1] = 2;
    step(32);
    EXPECT_EQ(glyphs_drawn().size(), 3u);
    EXPECT_TRUE(message.waiting());
}

// Unlike advancing, skipping works while the code is held: a counter rising past 1 still skips.
// Each frame reveals up to the next click wait and passes it at the end of that frame.
TEST_F(MessageTest, HoldingSkipRevealsUpToTheNextClickWaitEachFrame) {
    message.settings.delay = 1000;
    say("あいう");
    control(kClickWait);
    say("えお");
    control(kClickWait);
    say("か");
    control(kEnd);
    counters[17] = 1;
    step(0);
    EXPECT_EQ(glyphs_drawn().size(), 3u);
    EXPECT_FALSE(message.waiting()); // passed at the end of the frame
    counters[17] = 2;
    step(16);
    EXPECT_EQ(glyphs_drawn().size(), 5u);
    counters[17] = 3;
    EXPECT_TRUE(step(32).released);
    EXPECT_EQ(glyphs_drawn().size(), 6u);
}

// In mode 0 only the end item is appended. The message is finished at once and released without
// drawing anything.
TEST_F(MessageTest, ModeZeroReleasesAtOnceAndDrawsNothing) {
    message.settings.mode = 0;
    say("あいう");
    ASSERT_EQ(message.end_message(), 0);
    EXPECT_EQ(message.item_kinds(), "222E");
    EXPECT_TRUE(message.finished());
    EXPECT_TRUE(step(0).released);
    EXPECT_EQ(message.item_count(), 0);
    EXPECT_TRUE(target.marks.empty());
}

// With no target, the step neither draws nor moves the item position.
TEST_F(MessageTest, WithoutATargetNothingIsRevealed) {
    say("あ");
    control(kEnd);
    EXPECT_FALSE(message.reveal_step(nullptr, 0).released);
    EXPECT_EQ(message.item_position(), 0);
}

TEST_F(MessageTest, FinishingClearsTheWaitingFlagWithTheRecord) {
    say("あ");
    control(kClickWait);
    step(0);
    ASSERT_TRUE(message.waiting());
    message.finish();
    EXPECT_FALSE(message.waiting());
    EXPECT_EQ(message.item_count(), 0);
    // A skip in the first frame of the next message must not pass over its first character.
    say("いう");
    control(kEnd);
    counters[17] = 1;
    EXPECT_TRUE(step(16).released);
    // The target still holds the mark for "あ", so three glyphs means both "い" and "う" were drawn
    // in that frame.
    EXPECT_EQ(glyphs_drawn().size(), 3u);
}

// Each break moves down by the line height it was appended with: 0 + 30 + 20 = 50.
TEST_F(MessageTest, ALineBreakAddsTheLineHeightOfItsMoment) {
    say("あ");
    core.styles.slot(0).line_height = 30;
    control(kLineBreak);
    core.styles.slot(0).line_height = 20;
    control(kLineBreakAlt);
    say("い");
    control(kEnd);
    step(0);
    EXPECT_EQ(glyphs_drawn(), (std::vector<Position>{{0, 0}, {0, 50}}));
}

// The third mark is the page clear covering the whole 200 × 200 layer. "い" at x 20..39 is erased,
// and "う" starts again at (0, 0).
TEST_F(MessageTest, APageClearEmptiesTheLayerAndMarksItChanged) {
    say("あい");
    control(kPageClear);
    say("う");
    control(kEnd);
    step(0);
    EXPECT_EQ(glyphs_drawn(), (std::vector<Position>{{0, 0}, {20, 0}, {0, 0}}));
    ASSERT_EQ(target.marks.size(), 4u);
    EXPECT_EQ(target.marks[2].width, 200);
    EXPECT_EQ(target.marks[2].height, 200);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) ASSERT_EQ(target.pixel(x, y), 0u);
}

// Line breaking, seen through where the glyphs land: size and line height 20.
struct BreakCase {
    const char* name;
    int width, height;
    const char* text;
    // The expected top-left corners of the glyphs in drawing order, and the cursor after the
    // message is released.
    std::vector<Position> drawn;
    Position cursor;
};

class LineBreaking : public MessageTest, public ::testing::WithParamInterface<BreakCase> {};

// The default delay of zero reveals the whole case in a single step.
TEST_P(LineBreaking, PutsEachCharacterInItsPlace) {
    const BreakCase& c = GetParam();
    use_target(c.width, c.height);
    say(c.text);
    control(kEnd);
    EXPECT_TRUE(step(0).released);
    EXPECT_EQ(glyphs_drawn(), c.drawn);
    EXPECT_EQ(cursor(), c.cursor);
}

// With width 100 a character at x = 60 fits, but a second one would not (60 + 2 + 40 >= 100); at
// x = 80 not even one does. With width 140 the last four places start at x = 60.
INSTANTIATE_TEST_SUITE_P(
    Rules, LineBreaking,
    ::testing::Values(
        BreakCase{"Plain", 200, 200, "あいう", {{0, 0}, {20, 0}, {40, 0}}, {60, 0}},
        BreakCase{"SmallKanaTakesTheLastPlace",
                  100,
                  200,
                  "あいうっえ",
                  {{0, 0}, {20, 0}, {40, 0}, {60, 0}, {0, 20}},
                  {20, 20}},
        BreakCase{"ClosingBracketTakesTheLastPlace",
                  100,
                  200,
                  "あいう」",
                  {{0, 0}, {20, 0}, {40, 0}, {60, 0}},
                  {80, 0}},
        BreakCase{"FullStopTakesTheLastPlace",
                  100,
                  200,
                  "あいう。",
                  {{0, 0}, {20, 0}, {40, 0}, {60, 0}},
                  {80, 0}},
        BreakCase{"OtherCharactersWrapBeforeTheLastPlace",
                  100,
                  200,
                  "あいうえ",
                  {{0, 0}, {20, 0}, {40, 0}, {0, 20}},
                  {20, 20}},
        BreakCase{"SingleByteCharactersWrapBeforeTheLastPlace",
                  100,
                  200,
                  "あいう.",
                  {{0, 0}, {20, 0}, {40, 0}, {0, 20}},
                  {10, 20}},
        BreakCase{"OpeningBracketNeverEndsALine",
                  140,
                  200,
                  "あいう「え",
                  {{0, 0}, {20, 0}, {40, 0}, {0, 20}, {20, 20}},
                  {40, 20}},
        BreakCase{"OtherCharactersStayWithinTheLastFour",
                  140,
                  200,
                  "あいうえ",
                  {{0, 0}, {20, 0}, {40, 0}, {60, 0}},
                  {80, 0}},
        BreakCase{"ExclamationAndQuestionStayTogether",
                  100,
                  200,
                  "あい！？",
                  {{0, 0}, {20, 0}, {40, 0}, {60, 0}},
                  {80, 0}},
        BreakCase{"ExclamationAloneDoesNotHoldTheNext",
                  100,
                  200,
                  "あい！え",
                  {{0, 0}, {20, 0}, {40, 0}, {0, 20}},
                  {20, 20}},
        // The wrap at the edge leaves no room below (40 + 20 + 2 >= 50): the rest is dropped,
        // and the message still finishes.
        BreakCase{"TextBelowTheLastLineIsDropped",
                  100,
                  50,
                  "あいう。あいう。あい",
                  {{0, 0}, {20, 0}, {40, 0}, {60, 0}, {0, 20}, {20, 20}, {40, 20}, {60, 20}},
                  {0, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

// The room below for "い" is checked against the next item, the line break carrying height 30. At y
// = 20 that is 20 + 30 + 2 = 52 ≥ 50, so "い" is dropped and only "あ" remains.
TEST_F(MessageTest, RoomBelowIsCheckedWithTheNextItemsLineHeight) {
    use_target(200, 50);
    say("あ");
    control(kLineBreak); // y = 20
    say("い");           // 20 + 30 + 2 >= 50: dropped
    core.styles.slot(0).line_height = 30;
    control(kLineBreak);
    control(kEnd);
    EXPECT_TRUE(step(0).released);
    EXPECT_EQ(glyphs_drawn(), (std::vector<Position>{{0, 0}}));
}

// Here no item follows, so the character's own height of 20 is used.
TEST_F(MessageTest, TheLastCharacterIsCheckedWithItsOwnLineHeight) {
    use_target(200, 50);
    control(kLineBreak);
    control(kLineBreak); // y = 40: 40 + 20 + 2 >= 50
    say("あ");
    control(kEnd);
    EXPECT_TRUE(step(0).released);
    EXPECT_TRUE(glyphs_drawn().empty());
    EXPECT_EQ(cursor(), Position(0, 40)); // dropped, not drawn outside the layer
}

// -42 gives three bytes and 1.5 gives "1.500000", eight more; the tab becomes a space. That is 12
// single-byte items, then "2" for "あ" and "1" for the space from 0x7f.
TEST_F(MessageTest, ValuesAreFormattedAndControlBytesBecomeSpaces) {
    ASSERT_EQ(message.append_integer(-42), 0);
    ASSERT_EQ(message.append_real(1.5), 0);
    ASSERT_EQ(message.append_string(utf8_to_sjis("\tあ\x7f")), 0);
    EXPECT_EQ(message.text(), utf8_to_sjis("-421.500000 あ "));
    EXPECT_EQ(message.item_kinds(), std::string(12, '1') + "21");
}

// The text holds at most 8190 bytes; a refused append leaves the record unchanged. A string value
// over 1024 bytes reports 102030, but only after the room check. From 7200 bytes, 989 more reach
// 8189 and fit, while 990 are refused.
TEST_F(MessageTest, ReportsTextThatDoesNotFit) {
    const std::string full(8190, 'a');
    EXPECT_EQ(message.append_text(std::string(8191, 'a')), 102000);
    EXPECT_EQ(message.item_count(), 0);
    ASSERT_EQ(message.append_text(full), 0);
    EXPECT_EQ(message.text().size(), 8190u);
    EXPECT_EQ(message.append_text("a"), 102000);
    message.finish();

    EXPECT_EQ(message.append_string(std::string(1025, 'a')), 102030);
    ASSERT_EQ(message.append_text(std::string(7200, 'a')), 0);
    EXPECT_EQ(message.append_string(std::string(1025, 'a')), 102000); // checked first
    EXPECT_EQ(message.append_string(std::string(990, 'a')), 102000);  // 8190 > 8189
    EXPECT_EQ(message.append_string(std::string(989, 'a')), 0);
    message.finish();

    // Control items are refused beyond the item arrays, and so is text that would need more.
    for (int i = 0; i < kMaxItems - 1; ++i) ASSERT_EQ(message.append_control(kLineBreak), 0);
    EXPECT_EQ(message.append_text("ab"), 102000);
    EXPECT_EQ(message.append_text("a"), 0);
    EXPECT_EQ(message.append_control(kEnd), 102000);
    EXPECT_EQ(message.append_integer(1), 102000);
    EXPECT_EQ(message.item_count(), kMaxItems);
    EXPECT_EQ(message.item_kinds().size(), size_t(kMaxItems));
}

// The "2" item draws "あ". The unknown "X" stops the step with report 900010 and does not release
// the message.
TEST_F(MessageTest, AnUnknownItemKindIsReported) {
    say("あ");
    message.set_item_kinds("2X");
    const RevealResult result = step(0);
    EXPECT_EQ(result.report, 900010);
    EXPECT_FALSE(result.released);
    EXPECT_EQ(glyphs_drawn().size(), 1u);
}

// The written text holds a single two-byte character. The second "2" therefore finds no bytes and
// is dropped, while "E" still releases the message.
TEST_F(MessageTest, WrittenTextAndKindsReplaceTheRecordsOwn) {
    say("あいう");
    message.set_text(utf8_to_sjis("か"));
    EXPECT_EQ(message.text(), utf8_to_sjis("か"));
    control(kEnd);
    message.set_item_kinds("22E"); // the second character has no bytes left: dropped
    EXPECT_TRUE(step(0).released);
    EXPECT_EQ(glyphs_drawn().size(), 1u);
}

} // namespace
} // namespace qelmar::text
