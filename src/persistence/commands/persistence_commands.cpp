/*
 * Binds the save commands and the file commands into one command table; the system variables go
 * unused.
 */
#include "persistence/commands/persistence_commands.h"

#include "persistence/commands/command_support.h"

namespace qelmar::persistence {

void bind_persistence(script::CommandTable& table, script::SystemVariables&) {
    bind_save_commands(table);
    bind_file_commands(table);
}

} // namespace qelmar::persistence
