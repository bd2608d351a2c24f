// Fuzzing the commands of the script runtime with well-formed bytecode: the input chooses the
// instructions, their argument records, the instruction numbers that control commands carry,
// the labels and their nesting depths; the game then runs a few frame steps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelmar::fuzz {

void run_script_program(const uint8_t* data, size_t size);

} // namespace qelmar::fuzz
