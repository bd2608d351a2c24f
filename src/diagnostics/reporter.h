// Numbered error reports: the catalogue of texts, the position block, the quit flag, and the
// error dialog (a one-line report on standard error when headless).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/run_state.h"

namespace qelmar::platform {
class Dialogs;
}

namespace qelmar::diagnostics {

// Where a report happened: the script's source path (Shift-JIS) and its line.
struct ScriptPosition {
    std::string path;
    int line = 1;
};

// The texts that the engine carries itself (Shift-JIS); they win over the game's error-text file.
std::optional<std::string> builtin_text(int code);
// The text of a code that neither the engine nor the game defines.
std::string fallback_text();

class Reporter {
  public:
    static constexpr const char* kDefaultCaption = "QELMAR Debug Info.";

    // Every report writes its fatal argument into the engine's quit flag.
    explicit Reporter(RunState& run) : run_(run) {}

    // Where dialogs go; without dialogs (or with ones nobody answers) a report prints its line.
    void set_dialogs(platform::Dialogs* dialogs) { dialogs_ = dialogs; }
    void set_caption(std::string caption) { caption_ = std::move(caption); }
    void set_debug_mode(bool on) { debug_mode_ = on; }
    // Reports without dialogs print their line, and message boxes without dialogs their text,
    // unless this is switched off (the fuzz targets).
    void set_printing(bool on) { printing_ = on; }
    // Called by the dialog's Edit button with the remembered position.
    void set_editor_hook(std::function<void(const ScriptPosition&)> hook) {
        editor_hook_ = std::move(hook);
    }

    // The game's catalogue (error-text file); the first entry of a code wins.
    void set_catalogue(std::vector<std::pair<int32_t, std::string>> entries) {
        catalogue_ = std::move(entries);
    }
    std::string text_of(int code) const;

    // Makes a numbered report; `position` is null for the forms without a script position.
    // Returns the formatted message (Shift-JIS).
    std::string report(int code, bool fatal, const ScriptPosition* position,
                       const FormatArgs& args = {});

    // A plain message box for low-level failures (no number, no catalogue).
    void message_box(std::string_view caption, std::string_view text);

    // True when the last report was fatal: the run then ends with exit status 1.
    bool fatal_pending() const { return fatal_pending_; }
    int last_code() const { return last_code_; }
    const std::optional<ScriptPosition>& remembered_position() const { return position_; }
    bool dialog_shown() const { return dialog_shown_; }

  private:
    // The report's one line on standard error (unless printing is off).
    void print_line(int code, const std::string& message) const;
    void show_dialog(int code, const std::string& message);

    RunState& run_;
    platform::Dialogs* dialogs_ = nullptr;
    std::string caption_ = kDefaultCaption;
    std::vector<std::pair<int32_t, std::string>> catalogue_;
    std::optional<ScriptPosition> position_;
    std::function<void(const ScriptPosition&)> editor_hook_;
    bool debug_mode_ = false;
    bool printing_ = true;
    bool dialog_shown_ = false;
    bool fatal_pending_ = false;
    int last_code_ = 0;
};

} // namespace qelmar::diagnostics
