/*
 * Tests the Reporter. Message texts come from its built-ins first, then from a catalogue set on
 * it, then from a fallback text, and report fills the %s arguments. A fatal report with a script
 * position sets quit in the shared RunState, keeps the position and asks a dialog through the
 * injected Dialogs. A later non-fatal report clears both, and no second dialog is shown.
 */
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "diagnostics/reporter.h"
#include "platform/dialogs.h"

namespace qelmar::diagnostics {
namespace {

// Dialogs that only count what they were asked to show.
class CountingDialogs final : public platform::Dialogs {
  public:
    // Counts only choice_box calls; message_box returns its default answer without counting.
    int dialogs = 0;
    std::vector<std::string> last_buttons;
    bool interactive() const override { return true; }
    platform::Answer message_box(std::string_view, std::string_view, platform::Buttons,
                                 platform::Icon, platform::Answer a) override {
        return a;
    }
    // Keeps the button labels of the last call and always picks the default button.
    int choice_box(std::string_view, std::string_view, const std::vector<std::string>& buttons,
                   int default_index) override {
        ++dialogs;
        last_buttons = buttons;
        return default_index;
    }
};

// The catalogue holds 104060, yet the built-in text wins. For the duplicate 101250 the first entry
// is used, not "second". 123456 appears in neither, so the fallback text is returned.
TEST(Reporter, TextsComeFromBuiltInsThenTheCatalogueThenTheFallback) {
    RunState run;
    Reporter r(run);
    r.set_printing(false);
    r.set_catalogue({{104060, "game's own"}, {101250, "layer [%s] missing"}, {101250, "second"}});
    EXPECT_EQ(sjis_to_utf8(r.text_of(104060)), "[%s]ファイルが\n存在しません。");
    EXPECT_EQ(r.text_of(101250), "layer [%s] missing");
    EXPECT_EQ(sjis_to_utf8(r.text_of(123456)),
              "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
    // The argument replaces %s in the built-in text.
    EXPECT_EQ(sjis_to_utf8(r.report(104060, true, nullptr, {"qmbin\\qmc.qbn"})),
              "[qmbin\\qmc.qbn]ファイルが\n存在しません。");
}

TEST(Reporter, PositionFatalArgumentAndTheFirstDialogOnly) {
    RunState run;
    Reporter r(run);
    r.set_printing(false);
    CountingDialogs display;
    r.set_dialogs(&display);
    r.set_debug_mode(true);
    r.set_editor_hook([](const ScriptPosition&) {});
    ScriptPosition where{"main.qms", 7};
    std::string message = r.report(101250, true, &where, {"x"});
    // A report with a position starts with the file name, then the line number, then the content
    // heading.
    EXPECT_EQ(sjis_to_utf8(message).rfind("[対象ファイル]\nmain.qms\n\n[場所]\n7 行目\n\n[内容]\n\n", 0), 0u);
    EXPECT_EQ(run.quit, 1);
    EXPECT_TRUE(r.fatal_pending());
    ASSERT_TRUE(r.remembered_position());
    EXPECT_EQ(r.remembered_position()->line, 7);
    EXPECT_EQ(display.dialogs, 1);
    EXPECT_EQ(display.last_buttons.size(), 2u); // Edit and Exit in debug mode with a position

    r.report(110010, false, nullptr); // non-fatal: clears the quit flag and the position
    EXPECT_EQ(run.quit, 0);
    EXPECT_FALSE(r.fatal_pending());
    EXPECT_FALSE(r.remembered_position());
    EXPECT_EQ(display.dialogs, 1); // the dialog is shown once per run
}

} // namespace
} // namespace qelmar::diagnostics
