// Script thread commands: THREAD, THREADEND and THREADGET.
#pragma once

#include <string>
#include <string_view>

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::script {

void bind_thread_commands(CommandTable& table);

} // namespace qelmar::script
