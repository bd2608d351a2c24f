// The sound system on a virtual clock with a headless device whose mix is kept for inspection:
// frame k of `heard` was played at clock k / 44.1 ms.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/headless/headless_audio.h"
#include "resources/files.h"
#include "sound/sound_system.h"
#include "support/audio_files.h"

namespace qelmar::sound {

// Each test gets its own lock, clock, captured mix and in-memory files.
class SoundFixture : public testing::Test {
  protected:
    // Shared with the sound system. Tests take it before touching the object tree directly.
    std::mutex lock;
    // A virtual clock: time moves only through advance().
    std::unique_ptr<platform::Clock> clock = platform::make_virtual_clock();
    // Interleaved stereo samples, appended by the device callback as each pass mixes.
    std::vector<int16_t> heard;
    // Declared after lock and clock because it is built with references to both, and members are
    // initialised in declaration order.
    SoundSystem sound{lock, *clock};
    // Sound files by name. The tests add to it before playing.
    std::map<std::string, std::vector<uint8_t>> files;
    // Returns 1 when the name is not in `files`. Otherwise it fills in the name, the type taken
    // from the name's extension, and the bytes, then returns 0.
    FileSource source = [this](std::string_view name, SoundFile& found) {
        auto it = files.find(std::string(name));
        if (it == files.end()) return 1;
        found.name = it->first;
        found.type = resources::file_type_of(found.name);
        found.bytes = it->second;
        return 0;
    };

    // Mode 1 plays. SoundModeZeroTest passes 0. Passes are driven by the clock, so nothing mixes
    // until advance() is called.
    void start(uint8_t mode = 1) {
        auto device = platform::open_headless_audio(0, [this](std::span<const int16_t> s) {
            heard.insert(heard.end(), s.begin(), s.end());
        });
        sound.start(mode, std::move(device), PassDriver::Clock);
    }
    // Subclasses override this to start in another mode or add files first.
    void SetUp() override { start(); }

    // Moves the clock, then has the system run every pass up to the new time.
    void advance(uint32_t ms) {
        clock->sleep(ms);
        sound.step_to(clock->now());
    }
    uint32_t now() const { return clock->now(); }

    // Names resolve under "S0", and "SOUND" is the command name that reports carry.
    CommandResult set(std::string_view name, const SoundArguments& args) {
        return sound.sound(resolve_object_path(name, "S0", false), args, source, "SOUND");
    }
    CommandResult load(std::string_view name, std::string file, SoundArguments args = {}) {
        args.file = std::move(file);
        return set(name, args);
    }
    // -999 stands for "no such node", because get then has no value.
    int64_t get(std::string_view name, Selector selector) {
        auto value = sound.get(resolve_object_path(name, "S0", false), selector);
        return value ? value->number : -999;
    }
    bool exists(std::string_view name) {
        return sound.get(resolve_object_path(name, "S0", false), Selector::On).has_value();
    }

    // The left channel of what was heard from clock `from` ms for `ms` ms.
    std::vector<int16_t> left(uint32_t from, uint32_t ms, int channel = 0) const {
        std::vector<int16_t> out;
        // Converts ms to frames at 44.1 per ms, so from = 300 gives frame 13230. The loop stops at
        // the end of what was heard, so the result can be shorter than asked.
        size_t first = size_t(from) * 441 / 10, count = size_t(ms) * 441 / 10;
        for (size_t i = first; i < first + count && 2 * i + 1 < heard.size(); ++i)
            out.push_back(heard[2 * i + size_t(channel)]);
        return out;
    }
    std::vector<int16_t> right(uint32_t from, uint32_t ms) const { return left(from, ms, 1); }
    static int peak(const std::vector<int16_t>& samples) {
        int p = 0;
        // Converting to int first keeps abs(-32768) in range.
        for (int16_t s : samples) p = std::max(p, std::abs(int(s)));
        return p;
    }
};

// A play command with fade time `time` and every other argument at its default.
inline SoundArguments play_args(int32_t time = 0) {
    SoundArguments a;
    a.play = 1;
    a.time = time;
    return a;
}

} // namespace qelmar::sound
