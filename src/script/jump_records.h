// The argument records whose length field holds a number instead of the length of expression
// code: the instruction numbers that IF (records 2 and 3), ELSE and LOOP (record 2) jump to, and
// the message identification of TEXTWAIT (record 1, whose first eight bytes are two numbers).
// Their code is never evaluated; a jump target may well exceed the size of the code section.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelmar::script {

inline bool holds_number(uint8_t command, size_t record) {
    constexpr uint8_t kElse = 11, kIf = 45, kLoop = 56, kTextWait = 79;
    switch (command) {
    case kIf: return record == 1 || record == 2;
    case kElse:
    case kLoop: return record == 1;
    case kTextWait: return record == 0;
    default: return false;
    }
}

} // namespace qelmar::script
