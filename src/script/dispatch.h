// Running script threads: the script pass over the thread tree, the instruction loop, entering
// scripts and ending threads.
#pragma once

#include <cstdint>

#include "script/runtime.h"

namespace qelmar::script {

// One script pass over the children of `node` (the frame step passes the tree's root).
void run_script_pass(Runtime& rt, ObjectNode& node);
// Runs every runnable thread once: clears the ended threads of earlier passes first.
void run_thread_tree(Runtime& rt);

// Moves a thread into script `number` (loading it on first use). A missing script reports
// 104060 naming its file when `report` is set; false then.
bool enter_script(Runtime& rt, ThreadRecord& thread, uint16_t number, bool report = true);

// Takes a thread out of the tree; its record lives until the next pass.
void end_thread(Runtime& rt, ObjectNode& node);

} // namespace qelmar::script
