/*
 * Reads and writes the system variables by number for the script evaluator. Each reader sets its
 * output to 0 or empty, switches on the number and uses the first index as a selector; it returns
 * true except where an indexed access fails after a report. Values come from the engine's shell,
 * windows, clock, config, paths and folders, and from the current thread's loop and call frames.
 * Numbers without a source read 0 or empty. Writes accept only a few numbers and return false for
 * the rest.
 */
#include "script/system_variables.h"

#include <cmath>

#include "app/engine.h"
#include "platform/system.h"
#include "script/report.h"

namespace qelmar::script {
namespace {

// With no indexes the selector is 0.
int64_t index0(std::span<const int64_t> indexes) { return indexes.empty() ? 0 : indexes[0]; }

const ThreadRecord* current_thread(const Engine& e) { return e.script.current.thread; }

// Uses the frame stored at index call_depth (clamped at 0), and null when there is no thread or
// that frame is not allocated.
const CallFrame* current_call(const Engine& e) {
    const ThreadRecord* t = current_thread(e);
    if (!t || !t->call_frames[size_t(std::max<int>(t->call_depth, 0))]) return nullptr;
    return t->call_frames[size_t(std::max<int>(t->call_depth, 0))].get();
}

// Indexes 0 to 7 select the fields; any other index reads 0.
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

// Measures from the base to now while the clock runs, and to the stop value otherwise. The
// subtraction is unsigned 32-bit, so it still gives the difference after the clock value wraps.
uint32_t play_clock(Engine& e, int k) {
    const app::Shell& s = e.shell;
    uint32_t end = s.play_clock_running[size_t(k)] ? e.clock->now() : s.play_clock_stop[size_t(k)];
    return end - s.play_clock_base[size_t(k)];
}

// Values given to a call level or returned to it: entry i when 1 <= i <= count.
bool in_values(const CallValues& v, int64_t i) { return i >= 1 && i <= v.count && i <= 16; }

// The element a reference value (and the further indexes) designates, for the indirect
// system variables. False after a report; `number` < 1000 when nothing is designated.
bool designated(Engine& e, std::span<const int64_t> indexes, int32_t& number, int64_t& element) {
    // A reference value packs the variable number in its high 32 bits and the element in its low
    // 32. For example (1005 << 32) | 7 designates element 7 of variable 1005, if that variable
    // exists and is at least kFirstScriptVariable.
    uint64_t r = uint64_t(index0(indexes));
    int64_t high = int64_t(r >> 32);
    number = high >= kFirstScriptVariable && e.script.variables.exists(high) ? int32_t(high) : 0;
    element = int64_t(r & 0xFFFFFFFFu);
    // With no further indexes, the element from the reference value stands unchecked.
    if (number == 0 || indexes.size() <= 1) return true;
    const Variable& v = e.script.variables.at(number);
    auto further = indexes.subspan(1);
    int dims = v.dimension_count;
    // The number of further indexes must equal the variable's dimension count; otherwise 107020 is
    // reported.
    if (int(further.size()) != dims) {
        report_here(e, 107020);
        return false;
    }
    // A single dimension's index is taken as given, without a bounds check.
    if (dims == 1) {
        element = further[0];
        return true;
    }
    element = 0;
    // Row-major: dimensions {3, 4} with indexes {2, 1} give 2 * 4 + 1 = 9. A negative index
    // becomes a large unsigned number and fails with 107010.
    for (int k = 0; k < dims; ++k) {
        uint32_t size = uint32_t(v.dimensions[size_t(k)]);
        uint32_t index = uint32_t(uint64_t(further[size_t(k)]));
        if (index >= size) {
            report_here(e, 107010);
            return false;
        }
        element = element * int64_t(size) + int64_t(index);
    }
    return true;
}

} // namespace

bool read_system_integer(Engine& e, int32_t n, std::span<const int64_t> indexes, int64_t& out) {
    const app::Shell& s = e.shell;
    int64_t i = index0(indexes);
    out = 0;
    switch (n) {
    // Selectors 0 to 7 read the current local time and 8 to 15 the start time. For example 12
    // reads the start time's hour.
    case 0: {
        if (i >= 0 && i < 8) out = time_field(e.clock->local_time(), i);
        else if (i >= 8 && i < 16) out = time_field(s.start_time, i - 8);
        return true;
    }
    case 1:
        // Selector 0 reads the raw clock value, and 1 to 4 read play clocks 0 to 3.
        if (i == 0) out = e.clock->now();
        else if (i >= 1 && i <= 4) out = play_clock(e, int(i - 1));
        return true;
    case 2: out = s.os_version; return true;
    case 3: out = 0; return true; // no DirectX here
    case 4: out = e.config.sound_option != 0; return true;
    case 5: out = int64_t(platform::memory_status().total_physical); return true;
    case 6: out = platform::memory_status().load_percent; return true;
    case 7: out = int64_t(platform::memory_status().available_physical); return true;
    case 9: out = s.working_folder_not_writable; return true;
    case 11: out = e.config.debug_mode; return true;
    case 13: out = s.argument_count; return true;
    case 15: out = int64_t(e.windows.dropped_files.size()); return true;
    case 48: {
        const ThreadRecord* t = current_thread(e);
        // Reads the innermost loop's iteration, but only when that loop frame is allocated.
        if (t && t->loop_depth > 0 && t->loop_frames[size_t(t->loop_depth - 1)])
            out = t->loop_frames[size_t(t->loop_depth - 1)]->iteration;
        return true;
    }
    case 49: out = 999; return true;
    case 50: {
        int32_t number;
        int64_t element;
        if (!designated(e, indexes, number, element)) return false;
        // When nothing is designated, the value stays 0.
        if (number) out = e.script.variables.read_integer(number, element);
        return true;
    }
    case 53:
    case 56:
    case 60:
    case 63: {
        const CallFrame* f = current_call(e);
        if (!f) return true;
        // 53 and 56 read the call's parameters, 60 and 63 its returns. 53 and 60 read integers; 56
        // and 63 read the given flags, or the count at selector 0.
        const CallValues& v = n <= 56 ? f->parameters : f->returns;
        if (n == 53 || n == 60) out = in_values(v, i) ? v.integers[size_t(i)] : 0;
        else out = i == 0 ? v.count : in_values(v, i) ? v.given[size_t(i)] : 0;
        return true;
    }
    case 67: {
        const ThreadRecord* t = current_thread(e);
        // The thread's own integer parameters, selectors 1 to 16.
        if (t && i >= 1 && i <= 16) out = t->integer_parameters[size_t(i)];
        return true;
    }
    case 70: {
        int32_t number;
        int64_t element;
        if (!designated(e, indexes, number, element)) return false;
        if (number) out = e.script.variables.at(number).type;
        return true;
    }
    case 108: out = 494; return true;
    case 109: out = int64_t(s.loop_counter); return true;
    case 110: out = int64_t(s.pass_counter); return true;
    case 111: out = play_clock(e, 0); return true;
    case 112: out = e.save_folder.mode; return true;
    case 113: out = 0; return true; // no texture composition here
    case 114: out = s.desktop.bits_per_pixel; return true;
    case 115: out = s.desktop.width; return true;
    case 116: out = s.desktop.height; return true;
    case 117: out = e.windows.maximize_requested; return true;
    case 118: out = e.windows.minimize_requested; return true;
    case 119: out = e.windows.close_requested; return true;
    case 120: out = e.windows.caption_double_clicked; return true;
    case 121: out = e.settings.settings_switch; return true;
    case 124: out = e.script.summary_count; return true;
    // Counts only the direct children of the thread tree's root.
    case 126: out = e.script.threads.root().child_count(); return true;
    case 132: out = int64_t(e.windows.menu_command); return true;
    default: return true; // input states and values without a source read 0
    }
}

bool read_system_real(Engine& e, int32_t n, std::span<const int64_t> indexes, double& out) {
    int64_t i = index0(indexes);
    out = 0;
    switch (n) {
    // The value of pi.
    case 10: out = 3.141592653589793; return true;
    case 51: {
        int32_t number;
        int64_t element;
        if (!designated(e, indexes, number, element)) return false;
        if (number) out = e.script.variables.read_real(number, element);
        return true;
    }
    case 54:
    case 61: {
        const CallFrame* f = current_call(e);
        if (!f) return true;
        // 54 reads parameter reals and 61 returned reals, from entries 1 to the count, at most 16.
        const CallValues& v = n == 54 ? f->parameters : f->returns;
        if (in_values(v, i)) out = v.reals[size_t(i)];
        return true;
    }
    case 68: {
        const ThreadRecord* t = current_thread(e);
        if (t && i >= 1 && i <= 16) out = t->real_parameters[size_t(i)];
        return true;
    }
    default: return true;
    }
}

bool read_system_text(Engine& e, int32_t n, std::span<const int64_t> indexes, std::string& out) {
    int64_t i = index0(indexes);
    out.clear();
    switch (n) {
    case 12:
        // Command-line arguments at selectors 0 to 8; other selectors read empty.
        if (i >= 0 && i <= 8) out = e.shell.arguments[size_t(i)];
        return true;
    case 14:
        // Unlike the other selectors, an index outside the dropped-file list is reported as
        // 107010.
        if (i < 0 || uint64_t(i) >= e.windows.dropped_files.size()) {
            report_here(e, 107010);
            return false;
        }
        out = e.windows.dropped_files[size_t(i)];
        return true;
    case 52: {
        int32_t number;
        int64_t element;
        if (!designated(e, indexes, number, element)) return false;
        if (number) out = e.script.variables.read_text(number, element);
        return true;
    }
    case 55:
    case 62: {
        const CallFrame* f = current_call(e);
        if (!f) return true;
        const CallValues& v = n == 55 ? f->parameters : f->returns;
        if (in_values(v, i)) out = v.texts[size_t(i)];
        return true;
    }
    case 69: {
        const ThreadRecord* t = current_thread(e);
        if (t && i >= 1 && i <= 16) out = t->text_parameters[size_t(i)];
        return true;
    }
    case 103: out = e.paths.executable_folder; return true;
    case 104: out = e.paths.executable_folder; return true; // the working folder is the game's
    case 105: out = e.save_folder.path; return true;
    case 106: out = e.paths.appdata_folder; return true;
    case 107: out = e.paths.documents_folder; return true;
    case 122: out = e.script.message_text; return true;
    case 123: out = e.script.message_item_kinds; return true;
    case 125:
        // The name of the current thread's node, or empty when no node is current.
        if (e.script.current.node) out = e.script.current.node->name;
        return true;
    case 127:
        // A one-character text of the selector's low byte: 0x141 gives "A", and a low byte of 0
        // gives an empty text.
        if (i & 0xFF) out.push_back(char(i & 0xFF));
        return true;
    case 128: out = e.script.layer_folder; return true;
    case 129: out = e.script.sound_folder; return true;
    case 130: out = e.script.thread_folder; return true;
    case 131: out = e.script.menu_folder; return true;
    default: return true;
    }
}

bool write_system_integer(Engine& e, int32_t n, int64_t value) {
    switch (n) {
    case 15:
        // Setting the count only shortens the list of dropped files.
        if (value >= 0 && uint64_t(value) < e.windows.dropped_files.size())
            e.windows.dropped_files.resize(size_t(value));
        return true;
    // These flags are stored as int, so higher bits of the value are dropped.
    case 117: e.windows.maximize_requested = int(value); return true;
    case 118: e.windows.minimize_requested = int(value); return true;
    case 119: e.windows.close_requested = int(value); return true;
    case 120: e.windows.caption_double_clicked = int(value); return true;
    case 132: e.windows.menu_command = uint64_t(value); return true;
    // Returns true without storing anything for 144 to 414, and false for any other number.
    default: return n >= 144 && n <= 414; // input states: taken by the input sampling
    }
}

bool write_system_text(Engine& e, int32_t n, std::string_view value) {
    // The folder texts are 256-byte fields: longer texts are cut.
    auto folder = [&](std::string& target) { target.assign(value.substr(0, 255)); };
    switch (n) {
    // The message texts are stored whole, unlike the folders.
    case 122: e.script.message_text.assign(value); return true;
    case 123: e.script.message_item_kinds.assign(value); return true;
    case 128: folder(e.script.layer_folder); return true;
    case 131: folder(e.script.menu_folder); return true;
    // The sound and thread folders can be read but not written here.
    default: return false;
    }
}

} // namespace qelmar::script
