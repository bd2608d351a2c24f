// Fuzzing the commands of the script runtime with well-formed bytecode: the input chooses the
// instructions, their argument records, the instruction numbers that control commands carry,
// the labels and their nesting depths; the game then runs a few frame steps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelmar {
class Engine;
}

namespace qelmar::fuzz {

void run_script_program(const uint8_t* data, size_t size);

// An engine made for one input: reports are not printed, and the pixel jobs run on the calling
// thread (no worker thread is started and joined for every input).
void prepare_engine(Engine& e);

} // namespace qelmar::fuzz
