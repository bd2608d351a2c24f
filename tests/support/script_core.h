// The script core alone, for its tests: a runtime over a game held in memory, with no engine
// around it (no handlers, no system variables).
#pragma once

#include <memory>

#include "common/run_state.h"
#include "diagnostics/reporter.h"
#include "platform/clock.h"
#include "resources/files.h"
#include "script/loader.h"
#include "script/runtime.h"
#include "support/test_game.h"

namespace qelmar::test {

struct ScriptCore {
    RunState run;
    diagnostics::Reporter reporter{run};
    std::unique_ptr<platform::Clock> clock = platform::make_virtual_clock();
    resources::Files files{reporter};
    script::Runtime rt{run, reporter, *clock, files};

    explicit ScriptCore(const format::Game& game) {
        files.set_memory_folder(format::encode_game(game));
        script::create_thread_tree(rt);
    }
    // Loads the compiled files and places the SYSTEM thread; 0 when that worked.
    int load(std::string_view key = "qmbin") { return script::load_scripts(rt, key); }
};

} // namespace qelmar::test
