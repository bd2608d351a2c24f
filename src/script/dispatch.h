// Running script threads: the script pass over the thread tree, the instruction loop, entering
// scripts, and the command table with its handlers for undefined and parameter-only commands.
#pragma once

#include <cstdint>

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::script {

inline constexpr uint8_t kGotoCommand = 43;
inline constexpr uint8_t kGosubCommand = 44;

// One script pass over the children of `node` (the frame step passes the tree's root).
void run_script_pass(Engine& e, ObjectNode& node);
// Runs every runnable thread once: clears the ended threads of earlier passes first.
void run_thread_tree(Engine& e);

// Moves a thread into script `number` (loading it on first use). A missing script reports
// 104060 naming its file when `report` is set; false then.
bool enter_script(Engine& e, ThreadRecord& thread, uint16_t number, bool report = true);

// Takes a thread out of the tree; its record lives until the next pass.
void end_thread(Engine& e, ObjectNode& node);

// Fills the command table: every code starts with the undefined-command handler, then the
// engine's handlers are bound; codes at or above `defined_count` stay undefined.
void install_command_handlers(Engine& e, int defined_count);

// Handlers shared by many codes.
int undefined_command(Engine& e);   // report 900050
int paused_wait_handler(Engine& e); // handler array 0: waits while the engine is paused
int fetch_only(Engine& e);          // evaluates and checks the parameters, nothing more
int no_effect(Engine& e);

// The script runtime's own commands (variables, parameter-only codes).
void bind_script_commands(CommandTable& table);

} // namespace qelmar::script
