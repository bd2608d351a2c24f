// Facts about the machine and starting other programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelmar::platform {

// The engine's operating-system version code; 100 on this platform.
constexpr int kOsVersionCode = 100;

int processor_count();

struct MemoryStatus {
    uint64_t total_physical = 0;
    uint64_t available_physical = 0;
    int load_percent = 0;
};
MemoryStatus memory_status();

// Starts a program without a shell and without waiting; argv[0] is looked up on PATH when it has
// no "/". Returns false when it could not be started.
bool start_program(const std::vector<std::string>& argv);
// The same in the working folder `folder` (empty: ours); with `wait` it returns when the program
// has ended.
bool run_program(const std::vector<std::string>& argv, const std::string& folder, bool wait);

// The program that the desktop opens files of a MIME type with, as its desktop entry names it
// ("gedit", "/usr/bin/eog"); nothing when there is none.
std::optional<std::string> program_for_type(const std::string& mime_type);
// The full path of the program that opens `file`: the file itself when it is a program, else
// the desktop's program for its type; empty when there is none.
std::string associated_program(const std::string& file);

// Runs a program (no shell) and returns what it printed, without the final line break; empty
// when it failed.
std::string program_output(const std::vector<std::string>& argv);

// The folder of the user's documents (`xdg-user-dir DOCUMENTS`, else ~/Documents) and of
// application data ($XDG_DATA_HOME, else ~/.local/share); no trailing "/".
std::string documents_folder();
std::string application_data_folder();
// The folder of per-user settings: $XDG_CONFIG_HOME, else ~/.config; no trailing "/".
std::string configuration_folder();

// The path of the running executable.
std::string executable_path();

} // namespace qelmar::platform
