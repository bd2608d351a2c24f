#include "app/shell_commands.h"

#include "app/engine.h"
#include "script/dispatch.h"
#include "script/report.h"

namespace qelmar::app {
namespace {

constexpr int kFramerate = 29;

// FRAMERATE: the frame rate (a rate of 0 or below cannot pace frames) and frame skipping.
int framerate(Engine& e) {
    if (script::fetch_parameters(e, kFramerate) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    if (p.given(0)) {
        int64_t rate = int32_t(p.low32(0));
        if (rate <= 0) {
            const auto& def = e.script.command(kFramerate);
            std::string name = def.arguments.empty() ? "" : def.arguments[0].name;
            return script::report_here(e, 101010, {def.name, name, rate, int64_t(1)});
        }
        e.shell.pacing.set_rate(uint32_t(rate), e.clock->now());
    }
    if (p.given(1)) e.shell.pacing.set_skip_permitted(p.low32(1));
    return 0;
}

} // namespace

void bind_all_commands(script::CommandTable& table) {
    script::bind_script_commands(table);
    table[kFramerate] = framerate;
}

} // namespace qelmar::app
