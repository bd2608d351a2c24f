/*
 * Builds the engine from its options, a platform backend and a clock. It wires the reporter to the
 * backend's dialogs and the script host to the engine, and gives the error dialog's Edit button a
 * way to open script sources.
 */
#include "engine/engine.h"

#include "common/sjis.h"
#include "diagnostics/editor.h"
#include "resources/disk.h"

namespace qelmar {

Engine::Engine(engine::Options opts, std::unique_ptr<platform::Backend> backend,
               std::unique_ptr<platform::Clock> clk)
    : options(std::move(opts)), platform(std::move(backend)), clock(std::move(clk)) {
    // The backend is used only in the body, after all members are initialized.
    reporter.set_dialogs(platform->dialogs.get());
    script.host = this;
    // The error dialog's Edit button: the script source lies in the game folder.
    reporter.set_editor_hook([this](const diagnostics::ScriptPosition& position) {
        // A source found on disk is opened under its found path. Otherwise the script path is
        // converted from Shift-JIS to UTF-8 and joined to the game folder.
        auto found = resources::find_on_disk(paths.game_folder, position.path);
        std::string file = found ? found->string()
                                 : (paths.game_folder / sjis_to_utf8(position.path)).string();
        diagnostics::open_in_editor(file, position.line);
    });
}

Engine::~Engine() = default;

} // namespace qelmar
