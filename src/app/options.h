// The qelmar command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/options.h"

namespace qelmar::app {

using engine::Options;
using engine::Screenshot;

struct ParseResult {
    std::optional<Options> options; // empty: exit with `exit_status` after printing `message`
    int exit_status = 0;
    std::string message;
};

ParseResult parse_command_line(const std::vector<std::string>& args);

std::string usage_text();

} // namespace qelmar::app
