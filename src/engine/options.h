// What the command line asks of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelmar::engine {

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
    bool list_unbound = false; // print the command codes no subsystem handles yet, then end
    std::string game; // the game folder (or packed executable); empty: the current folder
    std::vector<std::string> game_arguments; // arguments 1 to 8 the game sees
};

} // namespace qelmar::engine
