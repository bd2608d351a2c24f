// The qelmar command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelmar::app {

struct Screenshot {
    uint64_t frame = 0;
    std::string file;
};

struct Options {
    bool headless = false;
    bool virtual_time = false;
    std::optional<uint64_t> frames;
    std::string key = "qmbin";
    std::string dump_vars;
    std::vector<Screenshot> screenshots;
    std::string input_file;
    std::string audio_capture;
    std::string record_file;
    std::string game; // the game folder (or packed executable); empty: the current folder
    std::vector<std::string> game_arguments; // arguments 1 to 8 the game sees
};

struct ParseResult {
    std::optional<Options> options; // empty: exit with `exit_status` after printing `message`
    int exit_status = 0;
    std::string message;
};

ParseResult parse_command_line(const std::vector<std::string>& args);

std::string usage_text();

} // namespace qelmar::app
