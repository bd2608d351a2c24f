#include "app/engine.h"

namespace qelmar {

Engine::Engine(app::Options opts, std::unique_ptr<platform::Display> disp,
               std::unique_ptr<platform::Clock> clk)
    : options(std::move(opts)), display(std::move(disp)), clock(std::move(clk)) {
    reporter.set_display(display.get());
}

Engine::~Engine() = default;

} // namespace qelmar
