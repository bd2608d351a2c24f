#include "app/engine.h"

#include "app/shell_commands.h"
#include "app/shell_loop.h"

namespace qelmar {

Engine::Engine(app::Options opts, std::unique_ptr<platform::Display> disp,
               std::unique_ptr<platform::Clock> clk)
    : options(std::move(opts)), display(std::move(disp)), clock(std::move(clk)) {
    reporter.set_display(display.get());
    script.bind_commands = app::bind_all_commands;
    pump_events = app::pump_events;
}

Engine::~Engine() = default;

} // namespace qelmar
