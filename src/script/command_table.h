// The command table: the handler of every command code. Each subsystem binds the handlers of its
// commands; codes nobody binds go to the fallback (the undefined-command report).
#pragma once

#include <array>
#include <vector>

#include "format/commands.h"

namespace qelmar {
class Engine;
}

namespace qelmar::script {

// A command handler: 0 goes on with the thread's next instruction, anything else (only the low
// byte counts) yields for this pass; -1 after a report.
using CommandHandler = int (*)(Engine&);

inline constexpr int kCommandCount = format::kCommandCount;

class CommandTable {
  public:
    void bind(format::Command command, CommandHandler handler) {
        handlers_[size_t(command)] = handler;
    }
    // What unbound codes (and codes beyond a game's command definitions) run.
    void set_fallback(CommandHandler handler) { fallback_ = handler; }
    CommandHandler fallback() const { return fallback_; }
    // What every instruction runs while the engine is paused (it waits, then runs the command).
    void set_paused_wait(CommandHandler handler) { paused_wait_ = handler; }
    CommandHandler paused_wait() const { return paused_wait_; }

    CommandHandler handler(int code) const {
        CommandHandler h = code >= 0 && code < kCommandCount ? handlers_[size_t(code)] : nullptr;
        return h ? h : fallback_;
    }
    bool bound(int code) const {
        return code >= 0 && code < kCommandCount && handlers_[size_t(code)] != nullptr;
    }
    // The command codes (UNUSEDn excepted) that no subsystem has bound yet.
    std::vector<int> unbound() const {
        std::vector<int> codes;
        for (int code = 0; code < kCommandCount; ++code)
            if (!bound(code) && !format::is_unused_code(code)) codes.push_back(code);
        return codes;
    }

  private:
    std::array<CommandHandler, kCommandCount> handlers_{};
    CommandHandler fallback_ = nullptr;
    CommandHandler paused_wait_ = nullptr;
};

} // namespace qelmar::script
