/*
 * Builds the engine: it takes ownership of the options, display and clock, then wires the hooks
 * through which the reporter, the script core and the event pumps reach back into it.
 */
#include "app/engine.h"

#include "app/shell_commands.h"
#include "app/shell_loop.h"
#include "common/sjis.h"
#include "diagnostics/editor.h"
#include "resources/disk.h"

namespace qelmar {

Engine::Engine(app::Options opts, std::unique_ptr<platform::Display> disp,
               std::unique_ptr<platform::Clock> clk)
    : options(std::move(opts)), display(std::move(disp)), clock(std::move(clk)) {
    reporter.set_display(display.get());
    script.bind_commands = app::bind_all_commands;
    // The error dialog's Edit button: the script source lies in the game folder.
    reporter.set_editor_hook([this](const diagnostics::ScriptPosition& position) {
        auto found = resources::find_on_disk(paths.game_folder, position.path);
        // When the lookup finds nothing, the name is converted to UTF-8 and joined to the game
        // folder, so the editor is still given a path.
        std::string file = found ? found->string()
                                 : (paths.game_folder / sjis_to_utf8(position.path)).string();
        diagnostics::open_in_editor(file, position.line);
    });
    pump_events = app::pump_events;
    pump_close_events = app::pump_close_events;
}

Engine::~Engine() = default;

} // namespace qelmar
