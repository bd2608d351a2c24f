/*
 * Binds the system variables the shell answers itself. Each binding hands SystemVariables a lambda
 * that reads the Engine when a script reads the variable, so values such as clocks, memory figures
 * and the loop counter are fresh on every read. Indexed variables use the access's index; an index
 * outside their range leaves the output unchanged and still reports success.
 */
#include "app/shell_commands.h"

#include "engine/engine.h"
#include "platform/system.h"

namespace qelmar::app {
namespace {

using format::SystemVariable;
using A = const script::SystemAccess&;

// Any index outside 0..7 reads 0.
int64_t time_field(const platform::LocalTime& t, int64_t i) {
    switch (i) {
    case 0: return t.year;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.day_of_week;
    case 4: return t.hour;
    case 5: return t.minute;
    case 6: return t.second;
    case 7: return t.millisecond;
    default: return 0;
    }
}

// A running clock measures from its base to now, a stopped one to the time it stopped. The
// unsigned subtraction wraps, so base 4294967000 and end 200 still give 496.
uint32_t play_clock(Engine& e, int k) {
    const engine::Shell& s = e.shell;
    uint32_t end = s.play_clock_running[size_t(k)] ? e.clock->now() : s.play_clock_stop[size_t(k)];
    return end - s.play_clock_base[size_t(k)];
}

// An integer system variable that reads one value of the engine.
template <auto Read> void bind_value(script::SystemVariables& v, int32_t number) {
    v.bind(number, [](Engine& e, A, int64_t& out) {
        out = int64_t(Read(e));
        return true;
    });
}

// A string system variable that reads one text of the engine.
template <auto Read> void bind_text(script::SystemVariables& v, int32_t number) {
    v.bind(number, [](Engine& e, A, std::string& out) {
        out = Read(e);
        return true;
    });
}

} // namespace

void bind_shell_variables(script::SystemVariables& v) {
    v.bind(SystemVariable::Date, [](Engine& e, A a, int64_t& out) {
        // Indices 0..7 read the current local time and 8..15 the start time recorded at start-up,
        // so index 12 is the start hour.
        int64_t i = a.index();
        if (i >= 0 && i < 8) out = time_field(e.clock->local_time(), i);
        else if (i >= 8 && i < 16) out = time_field(e.shell.start_time, i - 8);
        return true;
    });
    v.bind(SystemVariable::Clock, [](Engine& e, A a, int64_t& out) {
        int64_t i = a.index();
        // Index 0 is the raw clock; indices 1..4 are play clocks 0..3.
        if (i == 0) out = e.clock->now();
        else if (i >= 1 && i <= 4) out = play_clock(e, int(i - 1));
        return true;
    });
    bind_value<[](Engine& e) { return e.shell.os_version; }>(v, SystemVariable::OsVersion);
    // No DirectX and no texture composition here: 3 and 113 read 0 without a reader.
    bind_value<[](Engine& e) { return e.config.sound_option != 0; }>(v, SystemVariable::SoundOn);
    bind_value<[](Engine&) { return platform::memory_status().total_physical; }>(
        v, SystemVariable::MemoryTotal);
    bind_value<[](Engine&) { return platform::memory_status().load_percent; }>(
        v, SystemVariable::MemoryLoad);
    bind_value<[](Engine&) { return platform::memory_status().available_physical; }>(
        v, SystemVariable::MemoryFree);
    bind_value<[](Engine& e) { return e.shell.working_folder_not_writable; }>(
        v, SystemVariable::ReadOnly);
    bind_value<[](Engine& e) { return e.config.debug_mode; }>(v, SystemVariable::Debug);
    v.bind(SystemVariable::Arg, [](Engine& e, A a, std::string& out) {
        // Index 0 is the executable path and 1..8 are the game arguments set at start-up; any
        // other index leaves the text unchanged.
        if (a.index() >= 0 && a.index() <= 8) out = e.shell.arguments[size_t(a.index())];
        return true;
    });
    bind_value<[](Engine& e) { return e.shell.argument_count; }>(v, SystemVariable::ArgCount);
    bind_text<[](Engine& e) { return e.paths.executable_folder; }>(v, SystemVariable::ExeFolder);
    // The working folder is the game's.
    bind_text<[](Engine& e) { return e.paths.executable_folder; }>(v, SystemVariable::WorkFolder);
    bind_text<[](Engine& e) { return e.save_folder.path; }>(v, SystemVariable::SaveFolder);
    bind_text<[](Engine& e) { return e.paths.appdata_folder; }>(v, SystemVariable::AppDataFolder);
    bind_text<[](Engine& e) { return e.paths.documents_folder; }>(
        v, SystemVariable::DocumentsFolder);
    bind_value<[](Engine& e) { return e.shell.loop_counter; }>(v, SystemVariable::LoopCounter);
    // Gives the same value as Clock index 1.
    bind_value<[](Engine& e) { return play_clock(e, 0); }>(v, SystemVariable::PlayTime);
    bind_value<[](Engine& e) { return e.save_folder.mode; }>(v, SystemVariable::SaveFolderMode);
    bind_value<[](Engine& e) { return e.shell.desktop.bits_per_pixel; }>(
        v, SystemVariable::DesktopDepth);
    bind_value<[](Engine& e) { return e.shell.desktop.width; }>(v, SystemVariable::DesktopWidth);
    bind_value<[](Engine& e) { return e.shell.desktop.height; }>(v, SystemVariable::DesktopHeight);
    bind_value<[](Engine& e) { return e.settings.settings_switch; }>(
        v, SystemVariable::SettingSwitch);
}

} // namespace qelmar::app
