// The engine: one object that owns the state of every subsystem. Command handlers and the shell
// receive it explicitly; nothing mutable is global.
#pragma once

#include <memory>

#include "app/options.h"
#include "app/settings.h"
#include "app/shell.h"
#include "diagnostics/reporter.h"
#include "display/game_window.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "resources/files.h"
#include "script/configuration.h"
#include "script/runtime.h"

namespace qelmar {

class Engine {
  public:
    Engine(app::Options options, std::unique_ptr<platform::Display> display,
           std::unique_ptr<platform::Clock> clock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    app::Options options;
    std::unique_ptr<platform::Display> display;
    std::unique_ptr<platform::Clock> clock;

    app::Shell shell;
    app::Paths paths;
    app::EngineSettings settings;
    app::SaveFolder save_folder;
    script::GameConfig config;
    diagnostics::Reporter reporter{shell.quit};
    resources::Files files{reporter};
    display::GameWindows windows;
    script::Runtime script;

    // Handles waiting window-system events (set by the shell; used while scripts wait).
    void (*pump_events)(Engine& e) = nullptr;
    // Handles waiting close requests and stop signals only (set by the shell; used every few
    // thousand instructions, so that a script that never yields can still be ended).
    void (*pump_close_events)(Engine& e) = nullptr;
};

} // namespace qelmar
