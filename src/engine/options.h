// What the command line asks of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelmar::engine {

struct Screenshot {
    uint64_t frame = 0;
    int window = 0; // the game window whose picture is written
    std::string file;
};

// How window 0's picture is scaled to the window: as the game's settings say (bilinear or
// nearest-neighbour), or as the player chose on the command line.
enum class ScalingChoice { Settings, Bilinear, Nearest, Integer };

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
    ScalingChoice scaling = ScalingChoice::Settings;
    bool alt_enter = true;       // Alt+Enter toggles fullscreen
    bool high_density = true;    // a high-density display shows the picture at its own pixels
    bool remember_window = true; // the main window's size is kept for the next run
    std::string game; // the game folder (or packed executable); empty: the current folder
    std::vector<std::string> game_arguments; // arguments 1 to 8 the game sees
};

} // namespace qelmar::engine
