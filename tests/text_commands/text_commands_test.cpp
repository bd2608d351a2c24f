// The text commands in games run by an engine in memory (virtual time): what they report, the
// style values TEXTSTYLE sets and TEXTGET reads, the message record that TEXT, TEXTVALUE, TEXTSET
// and TEXTWAIT build, and the thread that waits until the display has revealed the message.
// Glyphs come from IPAGothic, which has fixed pitch: a double-byte character advances by the size.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "engine/engine.h"
#include "graphics/layers.h"
#include "support/source_game.h"

namespace qelmar {
namespace {

using test::SourceGame;

// A game whose SYSTEM thread runs `lines` once and then idles.
std::string game(const std::string& globals, const std::string& lines) {
    return "config width=160, height=120\n" + globals + "\n*SYSTEM_START\n" + lines +
           "\n*IDLE\nWAIT 60\nGOTO *IDLE\n";
}

// A text layer of 120 × 60 pixels at (8, 8) that receives the message, in IPAGothic, 50 frame
// steps a second (20 ms each).
const std::string kTextLayer = "FRAMERATE RATE=50\n"
                               "LAYER \"t\", NO=1, FILE=\"\", WIDTH=120, HEIGHT=60, X=8, Y=8\n"
                               "TEXTSTYLE FACE=\"IPAGothic\"\n"
                               "TEXTSET \"t.1\", MODE=1\n";

// `LOOP n` appending "a" to the string s.
std::string text_of_length(int n) {
    return "LOOP " + std::to_string(n) + "\nLET s += \"a\"\nLOOPEND\n";
}

TEST(TextCommands, ReportWhatTheyCannotDo) {
    struct Case {
        std::string lines;
        int code;
    };
    const Case cases[] = {
        {"TEXTSET \"missing\"", 101250},
        {"TEXTSET \"a b/c\"", 100242},
        {"TEXTSTYLE FONT=0", 101010},
        {"TEXTSTYLE FONT=1000000", 101240},
        {"TEXTSTYLE FONT=1\nTEXTSTYLE FONT-=1", 101010},
        {"TEXTGET VAR=n, FACE=1, FONT=-3", 101010},
        {"TEXTGET VAR=n, SCRIPT=1, FONT=1000000", 101240},
        {"TEXTGET VAR=s, SIZE=1", 101140},
        // 4000 + 4000 bytes fit; 4000 more reach the limit.
        {text_of_length(4000) + "TEXT s\nTEXT s\nTEXT s", 102000},
        {text_of_length(1025) + "TEXTVALUE s", 102030},
        // Items beyond the item arrays.
        {"LOOP 8192\nTEXTSET NEWLINE=1\nLOOPEND", 102000},
        {"LOOP 8191\nTEXTSET NEWPAGE2=1\nLOOPEND\nTEXTWAIT", 102000},
        // An item kind the display does not know, met by the reveal step in the next frame.
        {kTextLayer + "LET SYS.MESSAGEITEMS = \"X\"\nTEXTWAIT", 900010},
    };
    for (const Case& c : cases) {
        SourceGame g(game("global int n\nglobal str s", c.lines));
        ASSERT_TRUE(g.started()) << c.lines;
        g->run(3);
        EXPECT_EQ(g->last_report(), c.code) << c.lines;
        EXPECT_TRUE(g->quit()) << c.lines;
    }
}

TEST(TextCommands, StyleValuesTakeOperatorsAndStayInTheirRanges) {
    SourceGame g(game("global int v[12]",
                      "TEXTSTYLE SIZE=30, LINEHEIGHT=40, COLOR=0x900000, COLOR2=-1, GRADIENT=3, "
                      "DIRECTION=2, BACKGROUND=1, BOLD=1, SMOOTH=7\n"
                      "TEXTSTYLE SIZE+=250, LINEHEIGHT-=50, COLOR*=2, GRADIENT+=1\n"
                      // Another slot for this command only: the message style stays.
                      "TEXTSTYLE SLOT=3, SIZE=99, COLOR2=0x123456\n"
                      "TEXTSTYLE BOLD=0\n"
                      "TEXTGET VAR=v[0], SMOOTH=1\n"
                      "TEXTGET VAR=v[1], COLOR=1\n"
                      "TEXTGET VAR=v[2], COLOR2=1\n"
                      "TEXTGET VAR=v[3], GRADIENT=1\n"
                      "TEXTGET VAR=v[4], DIRECTION=1\n"
                      "TEXTGET VAR=v[5], BACKGROUND=1\n"
                      "TEXTGET VAR=v[6], SIZE=1\n"
                      "TEXTGET VAR=v[7], LINEHEIGHT=1\n"
                      "TEXTGET VAR=v[8], BOLD=1\n"
                      // The first selector present is served: SIZE before BOLD.
                      "TEXTGET VAR=v[9], BOLD=1, SIZE=1\n"
                      "TEXTGET VAR=v[10], ZERO=1"));
    ASSERT_TRUE(g.started());
    g->run(1);
    ASSERT_EQ(g->last_report(), 0);
    const int64_t expected[] = {7, 0xFFFFFF, -1, 4, 2, 1, 256, 0, 0, 256, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(g.integer("v", i), expected[i]) << i;
    EXPECT_EQ(g.engine().text->styles.slot(3).size, 99);
}

TEST(TextCommands, TextGetMeasuresCharactersAndReadsTheFontList) {
    SourceGame g(game("global int v[10] = 77\nglobal str face\nglobal str second",
                      "TEXTSTYLE FACE=\"IPAGothic\", SIZE=20, LINEHEIGHT=24\n"
                      "TEXTGET VAR=v[0], CHARWIDTH=1, TEXT=\"A\"\n"
                      "TEXTGET VAR=v[1], CHARWIDTH=1, TEXT=\"あい\"\n"
                      "TEXTGET VAR=v[2], CHARHEIGHT=1, TEXT=\"あ\"\n"
                      "TEXTGET VAR=v[3], FONTCOUNT=1\n"
                      "TEXTGET VAR=v[4], FONTCOUNT=2\n" // answers only 1
                      "TEXTGET VAR=v[5], SCRIPT=1\n"
                      "TEXTGET VAR=v[6]\n" // no selector: 0
                      "TEXTGET VAR=face, FACE=1\n"
                      "TEXTGET VAR=second, FACE=1, FONT=2"));
    ASSERT_TRUE(g.started());
    g->run(1);
    ASSERT_EQ(g->last_report(), 0);
    const auto& fonts = g.engine().text->styles.fonts();
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(g.integer("v", 0), 10);
    EXPECT_EQ(g.integer("v", 1), 20);
    EXPECT_EQ(g.integer("v", 2), 24);
    EXPECT_EQ(g.integer("v", 3), int64_t(fonts.size()));
    EXPECT_EQ(g.integer("v", 4), 0);
    EXPECT_EQ(g.integer("v", 5), 0); // IPAGothic writes Japanese
    EXPECT_EQ(g.integer("v", 6), 0);
    EXPECT_EQ(g.integer("v", 7), 77);
    EXPECT_EQ(g.text("face"), "IPAGothic");
    EXPECT_EQ(g.text("second"), sjis_to_utf8(fonts[1].name));
}

TEST(TextCommands, BuildTheMessageRecord) {
    SourceGame g(game(
        "global str text[4]\nglobal str items[4]\nglobal int v[6] = 77\nglobal real half = 0.5",
        "TEXTSET MODE=0x1FF, DELAY=30, WAITNEWLINE=1, WAITNEWPAGE=0x100000002, WAITCLICK=5\n"
        "TEXTSETGET VAR=v[0], MODE=1\n"
        "TEXTSETGET VAR=v[1], WAITNEWPAGE=1, WAITCLICK=1\n"
        "TEXTSETGET VAR=v[2], WAITCLICK=1\n"
        "TEXTSET MODE=0\n"
        "TEXT \"Aあ\"\n"
        "TEXTVALUE -42\n"
        "TEXTVALUE half * 3\n"
        "TEXTVALUE \"x\" + str(3) + \"\\t\"\n"
        // The click wait comes first; a value that is 1 only in its low bits appends nothing.
        "TEXTSET NEWPAGE2=1, NEWLINE2=1, NEWPAGE=1, NEWLINE=1, CLICK=1, FINISH=0x100000001\n"
        "LET text[0] = SYS.MESSAGETEXT\n"
        "LET items[0] = SYS.MESSAGEITEMS\n"
        // In mode 1 the click wait yields: the line break of the same command is not appended.
        "TEXTSET MODE=1, CLICK=1, NEWLINE=1\n"
        "LET items[1] = SYS.MESSAGEITEMS\n"
        "TEXTSET FINISH=1\n"
        "LET text[2] = SYS.MESSAGETEXT\n"
        "LET items[2] = SYS.MESSAGEITEMS\n"
        "LET SYS.MESSAGETEXT = \"新しい\"\n"
        "LET SYS.MESSAGEITEMS = \"22E\"\n"
        "LET text[3] = SYS.MESSAGETEXT\n"
        "LET items[3] = SYS.MESSAGEITEMS\n"
        "TEXTSETGET VAR=v[3], WAITING=1\n"
        "TEXTSETGET VAR=v[4]"));
    ASSERT_TRUE(g.started());
    g->run(1);
    EXPECT_EQ(g.integer("v", 0), -1); // the low byte, signed
    EXPECT_EQ(g.integer("v", 1), 2);  // the first selector; low 32 bits
    EXPECT_EQ(g.integer("v", 2), 5);
    EXPECT_EQ(g.text("text", 0), "Aあ-421.500000x3 ");
    EXPECT_EQ(g.text("items", 0), "12" + std::string(14, '1') + "CRPrp");
    EXPECT_EQ(g.text("items", 1), "");
    g->run(1);
    ASSERT_EQ(g->last_report(), 0);
    EXPECT_EQ(g.text("items", 1), "12" + std::string(14, '1') + "CRPrpC");
    EXPECT_EQ(g.text("text", 2), "");
    EXPECT_EQ(g.text("items", 2), "");
    EXPECT_EQ(g.text("text", 3), "新しい");
    EXPECT_EQ(g.text("items", 3), "22E");
    EXPECT_EQ(g.integer("v", 3), 0);
    EXPECT_EQ(g.integer("v", 4), 77); // no selector: nothing stored
    EXPECT_EQ(g.engine().text->message.settings.delay, 30);
}

TEST(TextCommands, AMessageTextLongerThanATextSlotIsCutWhenRead) {
    SourceGame g(game("global str s\nglobal str whole",
                      text_of_length(4000) + "TEXT s\nTEXT s\nLET whole = SYS.MESSAGETEXT"));
    ASSERT_TRUE(g.started());
    g->run(1);
    ASSERT_EQ(g->last_report(), 0);
    EXPECT_EQ(g.engine().text->message.text().size(), 8000u);
    EXPECT_EQ(g.text("whole"), std::string(4095, 'a'));
}

TEST(TextCommands, TextWaitKeepsTheMessagePosition) {
    SourceGame g(game("", kTextLayer + "TEXTWAIT @message(0x01020304, -7)"));
    ASSERT_TRUE(g.started());
    g->run(1);
    const script::ThreadRecord& t = g->system_thread();
    EXPECT_EQ(t.message_position[0], 0x01020304);
    EXPECT_EQ(t.message_position[1], -7);
    EXPECT_EQ(t.message_wait, 1);
}

// The thread waits until the display has revealed its message; `done` takes the frame step in
// which it went on. The cursor is read after every step.
struct RevealCase {
    const char* name;
    std::string settings;
    const char* text;
    std::vector<int> cursor_x; // after frame steps 1, 2, ...
    int cursor_y;              // at the end
    int64_t done;
};

class Reveal : public ::testing::TestWithParam<RevealCase> {};

TEST_P(Reveal, TheThreadGoesOnWhenTheMessageIsShown) {
    const RevealCase& c = GetParam();
    SourceGame g(game("global int done", kTextLayer + c.settings + "\nTEXT \"" + c.text +
                                             "\"\nTEXTWAIT\nLET done = SYS.PASSCOUNTER"));
    ASSERT_TRUE(g.started());
    std::vector<int> cursor_x;
    for (size_t frame = 0; frame < c.cursor_x.size(); ++frame) {
        g->run(1);
        cursor_x.push_back(g.engine().text->message.cursor_x());
    }
    EXPECT_EQ(cursor_x, c.cursor_x);
    EXPECT_EQ(g.engine().text->message.cursor_y(), c.cursor_y);
    EXPECT_EQ(g.integer("done"), c.done);
    EXPECT_EQ(g->last_report(), 0);
}

// TEXTWAIT in step 1; the display reveals from step 2 on. A delay of 40 ms is two steps of 20.
INSTANTIATE_TEST_SUITE_P(
    Timing, Reveal,
    ::testing::Values(
        RevealCase{"DelayZeroShowsAllInOneStep", "TEXTSET DELAY=0", "あいうえ", {0, 80, 80}, 0, 2},
        RevealCase{"TheFirstCharacterAtOnceThenASteadyRate",
                   "TEXTSET DELAY=40",
                   "あいうえ",
                   {0, 20, 20, 40, 40, 60, 60, 80, 80},
                   0,
                   8},
        RevealCase{"SingleByteCharactersTakeHalfTheDelay",
                   "TEXTSET DELAY=40",
                   "abcd",
                   {0, 10, 20, 30, 40, 40},
                   0,
                   5},
        RevealCase{"ModeZeroReleasesWithoutRevealing", "TEXTSET MODE=0", "あいう", {0, 0}, 0, 2},
        // Four characters a line (a fifth would end at 80 + 2 + 40 >= 120). The ninth wraps to
        // the third line; the tenth finds no room below it (40 + 20 + 2 >= 60): it and the rest
        // are dropped.
        RevealCase{"TextBelowTheLastLineIsDroppedAndTheMessageFinishes",
                   "TEXTSET DELAY=0",
                   "あいうえおかきくけこさしすせそたちつてとなにぬねの",
                   {0, 20, 20},
                   40,
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCommands, TheMessageIsDrawnIntoTheTargetLayer) {
    SourceGame g(game("global int done", kTextLayer + "TEXTSTYLE COLOR=0xFF0000, GRADIENT=0\n"
                                                      "TEXTSET NEWPAGE=1\n"
                                                      "TEXT \"■\"\nTEXTWAIT\nLET done = 1"));
    ASSERT_TRUE(g.started());
    g->run(2);
    ASSERT_EQ(g.integer("done"), 1);
    const graphics::LayerRecord& layer = *graphics::layer_of(*g.engine().message_target);
    EXPECT_TRUE(layer.text_target);
    EXPECT_TRUE(layer.alpha);
    const Surface picture = layer.picture();
    EXPECT_EQ(picture.row32(10)[10], 0xFFFF0000u); // the middle of the square: full ink
    EXPECT_EQ(picture.row32(10)[60], 0u);          // cleared by the page clear
}

TEST(TextCommands, DeletingTheTargetLeavesTheMessageWithoutOne) {
    SourceGame g(game("global int done", kTextLayer + "LAYER \"u\", NO=1, SHARE=\"t.1\"\n"
                                                      "LAYERDEL \"t\", NO=1\n"
                                                      "TEXT \"あ\"\nTEXTWAIT\nLET done = 1"));
    ASSERT_TRUE(g.started());
    g->run(3);
    EXPECT_EQ(g.engine().message_target, nullptr);
    // The record shared with "u.1" is no target any more; without a target the message waits.
    EXPECT_FALSE(
        graphics::layer_of(*g.engine().layers.find("W0/u.1", NodeKind::Leaf))->text_target);
    EXPECT_EQ(g.integer("done"), 0);
    EXPECT_EQ(g->last_report(), 0);
}

} // namespace
} // namespace qelmar
