// Facts of the source language that the compiler and the disassembler share.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "format/commands.h"
#include "qmtool/symbols.h"

namespace qelmar::qmtool {

// The command codes with a syntax of their own (the engine binds them by code, whatever the
// command definitions call them).
namespace codes {
using format::Command;
inline constexpr uint8_t kElse = uint8_t(Command::Else), kGosub = uint8_t(Command::Gosub),
                         kIf = uint8_t(Command::If), kIfSkip = uint8_t(Command::IfSkip),
                         kIfEnd = uint8_t(Command::IfEnd), kLet = uint8_t(Command::Let),
                         kLoop = uint8_t(Command::Loop), kLoopEnd = uint8_t(Command::LoopEnd),
                         kReturn = uint8_t(Command::Return), kTextWait = uint8_t(Command::TextWait);
}

// The assignment operators by their byte in an argument record.
inline constexpr std::array<std::string_view, 9> kAssignmentOperators = {
    "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};

// Statements of the game file only.
inline constexpr std::array<std::string_view, 13> kDirectives = {
    "config",  "script",        "scramble_key", "summary",       "commands",
    "command", "errors",        "error",        "runtime_error", "keytable",
    "option",  "label_buckets", "system_variables"};
inline constexpr std::array<std::string_view, 3> kScopes = {"global", "local", "system"};

template <size_t N> bool one_of(const std::array<std::string_view, N>& words, std::string_view w) {
    for (std::string_view candidate : words)
        if (candidate == w) return true;
    return false;
}

// GOSUB's call parameters and RETURN's values: position p (1 to 16) of a type goes to this slot.
inline int gosub_slot(int position, StaticType type) {
    return type == StaticType::Real ? 16 + position : type == StaticType::Str ? 32 + position : position;
}
inline int return_slot(int position, StaticType type) {
    return type == StaticType::Real ? 15 + position
                                    : type == StaticType::Str ? 31 + position : position - 1;
}
inline constexpr int kMaxCallPositions = 16;

// The expression type a LET target record gets from the variable's type byte.
inline uint8_t target_record_type(uint8_t variable_type) {
    return variable_type >= 1 && variable_type <= 3 ? variable_type : 1;
}

// Argument kinds by name in `command` statements.
inline constexpr std::array<std::string_view, 3> kKindNames = {"num", "str", "raw"};

} // namespace qelmar::qmtool
