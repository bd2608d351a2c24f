/*
 * Connects the SOUND, SOUNDDEL and SOUNDGET commands and the sound folder system variable to the
 * engine's sound system, and opens the sound output at start-up. Each command handler first
 * fetches its parameters, then resolves slot 0's name against the sound folder, then turns the
 * given slots into arguments for one SoundSystem call. finish turns the returned CommandResult
 * into reports and the handler's return value. SOUNDGET collects the selectors whose slots were
 * given and stores each value into result slot 23. start_sound opens the platform audio device,
 * with an optional WAV capture, and hands it to the sound system together with a pass driver
 * chosen by virtual time.
 */
#include "sound/commands/sound_commands.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "common/sjis.h"
#include "engine/engine.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::sound {
namespace {

using format::Command;
using format::SystemVariable;

// Resolves a sound name against the sound folder; false after report 100242 (a space in a
// component).
bool resolve_sound_path(Engine& e, ResolvedPath& out) {
    // When slot 0 is not given, an empty name is resolved, so the path is just what
    // resolve_object_path makes of the sound folder alone.
    const script::ParameterArea& p = e.script.params;
    out = resolve_object_path(p.given(0) ? std::string_view(p.text(0)) : "", e.sound.folder(),
                              false);
    if (!out.space_error) return true;
    script::report_here(e.script, 100242, {out.path});
    return false;
}

// Makes the reports the sound system asks for: a full queue (not fatal), then the command's
// error. Returns what the handler returns.
int finish(Engine& e, const CommandResult& result) {
    // The full-queue report goes out with its fatal flag false, before any command error, so a
    // full queue alone never stops the script.
    if (result.queue_filled) {
        auto position = script::current_position(e.script);
        e.reporter.report(110200, false, position ? &*position : nullptr);
    }
    // With an error code, the handler returns whatever report_here gives. Otherwise it returns the
    // sound system's own status.
    if (result.code != 0) return script::report_here(e.script, result.code, result.args);
    return result.status;
}

// A missing slot becomes nullopt, so the sound system leaves that setting untouched. A given slot
// keeps only its low 32 bits.
std::optional<int32_t> given_number(const script::ParameterArea& p, int slot) {
    if (!p.given(slot)) return std::nullopt;
    return int32_t(p.low32(slot));
}

int sound(Engine& e) {
    if (script::fetch_parameters(e.script, Command::Sound) != 0) return -1;
    // Parameters are fetched before the mode test, so parameter errors are still raised while
    // sound is off. With sound mode 0 the command then does nothing.
    if (e.sound.sound_mode() == 0) return 0;
    ResolvedPath path;
    if (!resolve_sound_path(e, path)) return -1;
    const script::ParameterArea& p = e.script.params;
    SoundArguments args;
    // Slots 1 to 12 map one to one onto the argument fields. Slot 2 is the only text slot: the
    // file to load.
    args.on = given_number(p, 1);
    if (p.given(2)) args.file = p.text(2);
    args.play = given_number(p, 3);
    args.pause = given_number(p, 4);
    args.time = given_number(p, 5);
    args.start = given_number(p, 6);
    args.loop_start = given_number(p, 7);
    args.end = given_number(p, 8);
    args.loop = given_number(p, 9);
    args.volume = given_number(p, 10);
    args.pan = given_number(p, 11);
    args.frequency = given_number(p, 12);
    // The command's name is passed on so that errors 101292 and 100030 can name the command.
    return finish(e, e.sound.sound(path, args, file_source(e.files),
                                   e.script.command_name(Command::Sound)));
}

int sound_del(Engine& e) {
    if (script::fetch_parameters(e.script, Command::SoundDel) != 0) return -1;
    ResolvedPath path;
    if (!resolve_sound_path(e, path)) return -1;
    // A path with no node gives an empty result, so deleting a missing sound is not an error.
    return finish(e, e.sound.remove(path));
}

// SOUNDGET's result slot, and its selectors: of LOADED to FREQ the first one given, then every
// other one given, in this order (the last one stored wins).
constexpr int kResultSlot = 23;
// The enum value of each selector doubles as its parameter slot number. Only the first of these
// that is given is queried.
constexpr Selector kExclusiveSelectors[] = {Selector::Loaded,  Selector::On,     Selector::Playing,
                                            Selector::Pause,   Selector::Volume, Selector::Pan,
                                            Selector::Frequency};
constexpr Selector kStoredSelectors[] = {
    Selector::Decoder, Selector::File,     Selector::Start,    Selector::LoopStart,
    Selector::End,     Selector::Loop,     Selector::Count,    Selector::Position,
    Selector::Length,  Selector::Channels, Selector::Bits,     Selector::Rate,
    Selector::Level,   Selector::Level2,   Selector::Source};

int sound_get(Engine& e) {
    if (script::fetch_parameters(e.script, Command::SoundGet) != 0) return -1;
    ResolvedPath path;
    if (!resolve_sound_path(e, path)) return -1;
    const script::ParameterArea& p = e.script.params;
    script::ResultElement result = script::result_element(e.script, kResultSlot);
    std::vector<Selector> selectors;
    // For example, with both the Volume and Pan slots given, only Volume is kept, because the loop
    // breaks at the first match.
    for (Selector s : kExclusiveSelectors)
        if (p.given(int(s))) {
            selectors.push_back(s);
            break;
        }
    for (Selector s : kStoredSelectors)
        if (p.given(int(s))) selectors.push_back(s);
    // This tests only whether the node exists, since get returns nullopt just for a missing node.
    // A sound that is switched off still counts as present.
    if (!e.sound.get(path, Selector::On)) {
        script::store_missing(e.script, result);
        return 0;
    }
    for (Selector s : selectors) {
        std::optional<SoundValue> value = e.sound.get(path, s);
        // A position without a format is 0, which a text variable does not take (101140).
        int stored = value->is_text ? script::store_text(e.script, result, value->text)
                                    : script::store_number(e.script, result, value->number);
        // Any failed store stops the remaining selectors and ends the command with -1.
        if (stored != 0) return -1;
    }
    return 0;
}

} // namespace

void bind_sound(script::CommandTable& table, script::SystemVariables& variables) {
    table.bind(Command::Sound, sound);
    table.bind(Command::SoundDel, sound_del);
    table.bind(Command::SoundGet, sound_get);
    variables.bind(SystemVariable::SoundFolder,
                   [](Engine& e, const script::SystemAccess&, std::string& out) {
                       out = e.sound.folder();
                       return true;
                   });
}

int start_sound(Engine& e) {
    // The sound option is narrowed to its low byte. Mode 0 opens no device, but start is still
    // called so that the sound system records mode 0.
    const uint8_t mode = uint8_t(e.config.sound_option);
    platform::AudioSink capture;
    if (!e.options.audio_capture.empty()) {
        capture = platform::wav_file_sink(e.options.audio_capture);
        // A capture that cannot be written only warns. The device is then opened without a
        // capture.
        if (!capture)
            std::fprintf(stderr, "qelmar: cannot write the audio capture '%s'\n",
                         e.options.audio_capture.c_str());
    }
    std::unique_ptr<platform::AudioDevice> device;
    if (mode != 0) {
        // A device that follows the virtual clock plays its first sample at clock 0.
        uint32_t origin = e.options.virtual_time ? 0 : e.clock->now();
        std::string error;
        device = e.platform->open_audio(origin, std::move(capture), error);
        if (!device) std::fprintf(stderr, "qelmar: no sound output (%s)\n", error.c_str());
    }
    // With virtual time, passes run only from step_to as the clock advances. Otherwise they run on
    // the sound system's own thread.
    StartResult started = e.sound.start(
        mode, std::move(device), e.options.virtual_time ? PassDriver::Clock : PassDriver::Thread);
    // Start-up messages are UTF-8 and are converted to Shift JIS for the message box.
    if (!started.message.empty())
        e.reporter.message_box(utf8_to_sjis(started.caption), utf8_to_sjis(started.message));
    return started.status;
}

} // namespace qelmar::sound
