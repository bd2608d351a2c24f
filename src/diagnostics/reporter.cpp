#include "diagnostics/reporter.h"

#include <cstdio>

#include "common/sjis.h"
#include "platform/dialogs.h"

namespace qelmar::diagnostics {

std::string Reporter::text_of(int code) const {
    if (auto builtin = builtin_text(code)) return *builtin;
    for (const auto& [c, text] : catalogue_)
        if (c == code) return text;
    return fallback_text();
}

std::string Reporter::report(int code, bool fatal, const ScriptPosition* position,
                             const FormatArgs& args) {
    std::string text = text_of(code);
    std::string message;
    if (position) {
        // The path and line go in through the formatter too, so that a "%" in a path stays text.
        FormatArgs head{position->path, position->line};
        static const std::string head_template =
            utf8_to_sjis("[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n");
        message = format_message(head_template, head) + format_message(text, args);
        if (message.size() > 1023) message = format_message("%s", {message});
        position_ = *position;
    } else {
        message = format_message(text, args);
        position_.reset();
    }
    run_.quit = fatal ? 1 : 0;
    fatal_pending_ = fatal;
    last_code_ = code;

    bool interactive = dialogs_ && dialogs_->interactive();
    if (!interactive) print_line(code, message);
    else if (!dialog_shown_) show_dialog(code, message);
    return message;
}

void Reporter::print_line(int code, const std::string& message) const {
    if (!printing_) return;
    std::fprintf(stderr, "error %06d: %s\n", code,
                 platform::one_line(sjis_to_utf8(message)).c_str());
    std::fflush(stderr);
}

void Reporter::show_dialog(int code, const std::string& message) {
    dialog_shown_ = true;
    std::vector<std::string> buttons;
    bool can_edit = debug_mode_ && position_ && editor_hook_;
    if (can_edit) buttons.push_back("编辑(&E)");
    buttons.push_back("退出(&X)");
    for (auto& b : buttons) b.erase(b.find("(&"), 4); // SDL shows no accelerators
    int chosen = dialogs_->choice_box(sjis_to_utf8(caption_), sjis_to_utf8(message), buttons,
                                      int(buttons.size()) - 1);
    // A window system that cannot show the dialog gets the report as a line, as headless does.
    if (chosen < 0) print_line(code, message);
    // Edit starts the editor and keeps the dialog open, as long as the user asks for it.
    while (can_edit && chosen == 0) {
        editor_hook_(*position_);
        chosen = dialogs_->choice_box(sjis_to_utf8(caption_), sjis_to_utf8(message), buttons,
                                      int(buttons.size()) - 1);
    }
}

void Reporter::message_box(std::string_view caption, std::string_view text) {
    if (!dialogs_) {
        if (!printing_) return;
        std::fprintf(stderr, "message: %s\n", platform::one_line(sjis_to_utf8(text)).c_str());
        std::fflush(stderr);
        return;
    }
    dialogs_->message_box(sjis_to_utf8(caption), sjis_to_utf8(text), platform::Buttons::Ok,
                          platform::Icon::None, platform::Answer::Ok);
}

} // namespace qelmar::diagnostics
