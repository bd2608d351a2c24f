// The sound system: the sound tree, the operation queue, and the sound thread that executes the
// queue and plays the tree (fades, refills, positions, loops, pauses). The three sound commands
// call `sound`, `remove` and `get` one for one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/format.h"
#include "common/object_tree.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "sound/stream.h"

namespace qelmar::resources {
class Files;
}

namespace qelmar::sound {

enum class NodeState : uint8_t { Idle = 0, Loaded = 1, Ramping = 2, Playing = 3, FadingOut = 4 };

// The record of every node of the sound tree (groups have one too).
struct SoundRecord final : ObjectPayload {
    std::string file; // the resolved name of the sound file; empty when none
    uint8_t audible = 1;
    NodeState state = NodeState::Idle;
    uint8_t paused = 0; // by command
    int32_t loop_limit = 0, plays_completed = 0;
    int64_t played_bytes = 0; // the byte position in the sound's data
    bool suspended = false;   // its buffer is released for a pause
    uint32_t pause_time = 0;
    int32_t pan = 256, frequency = 256;
    int32_t volume = 256, ramp_start_volume = 0, target = 256, previous_target = 256;
    int32_t fade_time = 0; // of the ramp under way; 0 reaches its volume at once
    int64_t ramp_rate = 0; // volume × 1024 per ms
    uint32_t ramp_start_time = 0;
    SoundStream stream;
};

enum class Operation : uint8_t {
    Load = 1,
    Play = 2,
    Pause = 3,
    FadeOut = 4,
    SetVolume = 5,
    SetTarget = 6,
    SetLoops = 7,
    SetEnd = 8,
    SetStart = 9,
    SetLoopStart = 10,
    SetPan = 11,
    SetFrequency = 12,
    Touch = 13,
    Unload = 14,
};

constexpr int kQueueSize = 1024;
// The order number of the keep-alive node, which plays the built-in silent sound.
constexpr int64_t kKeepAliveOrder = 999999999;
// Passes run every 20 ms, every 3 ms while operations wait.
constexpr uint32_t kIdlePassInterval = 20, kBusyPassInterval = 3;

// Without a thread of its own (the virtual clock) the passes follow the engine clock: `step_to`
// runs those due, and every wait moves the clock on until its operation is done.
enum class PassDriver { Thread, Clock };

// What decides the pause of all sound while the game is not in front.
struct Activity {
    bool keep_running = true;
    bool engine_paused = false;
    bool main_window_active = true;
};

// The sound files a command names, looked up as a script gives them.
struct SoundFile {
    std::string name; // the name found
    uint8_t type = 0; // the file type code
    std::vector<uint8_t> bytes;
};
// 0: found (`bytes` empty when it could not be read; the source has reported that), 1: not found,
// -1: a pack that should hold it cannot be opened (not reported).
using FileSource = std::function<int(std::string_view requested, SoundFile& found)>;
FileSource file_source(resources::Files& files);

// The arguments of SOUND; absent ones are empty.
struct SoundArguments {
    std::optional<int32_t> on, play, pause, time, start, loop_start, end, loop, volume, pan,
        frequency;
    std::optional<std::string> file;
};

// What a command reports after calling the system.
struct CommandResult {
    int status = 0;            // 0: the command goes on; -1: it fails
    int code = 0;              // an engine error to report (fatal); 0: none
    FormatArgs args;           // its arguments
    bool queue_filled = false; // report 110200 (not fatal) as well
};

// SOUNDGET's selectors, numbered as its arguments.
enum class Selector : int {
    Loaded = 1,
    On = 2,
    Playing = 3,
    Pause = 4,
    Volume = 5,
    Pan = 6,
    Frequency = 7,
    File = 8,
    Decoder = 9,
    Start = 10,
    LoopStart = 11,
    End = 12,
    Loop = 13,
    Count = 14,
    Position = 15,
    Length = 16,
    Channels = 17,
    Bits = 18,
    Rate = 19,
    Level = 20,
    Level2 = 21,
    Source = 22,
};

struct SoundValue {
    int64_t number = 0;
    std::string text;
    bool is_text = false;
    bool numeric_only = false; // a position without a format: 0, for numeric variables only
};

// What start-up shows when the sound output cannot be used (UTF-8; empty: nothing).
struct StartResult {
    int status = 0; // -1: the engine must end
    std::string caption, message;
};

class SoundSystem {
  public:
    // `engine_lock` guards the sound data between the frame step and the sound thread.
    SoundSystem(std::mutex& engine_lock, platform::Clock& clock);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Starts the sound output with the sound mode of the configuration (0 none, 1 on, 2
    // required). Without a device the mode becomes 0 and the result says what to show.
    StartResult start(uint8_t sound_mode, std::unique_ptr<platform::AudioDevice> device,
                      PassDriver driver);
    // Stops every sound and ends the thread; the buffers and images are released.
    void shutdown();
    uint8_t sound_mode() const { return sound_mode_; }

    // Runs the passes due by `now` (clock-driven passes only).
    void step_to(uint32_t now);
    void set_activity(const Activity& activity);

    // ---- the commands ----
    // SOUND on a resolved path. `command_name` goes into the reports that name the command.
    CommandResult sound(const ResolvedPath& path, const SoundArguments& args,
                        const FileSource& files, std::string_view command_name);
    // SOUNDDEL: stops and removes the node, or the group with everything below it.
    CommandResult remove(const ResolvedPath& path);
    // SOUNDGET: the selected value, or nothing when the node does not exist.
    std::optional<SoundValue> get(const ResolvedPath& path, Selector selector);

    // ---- the queue ----
    struct Queued {
        int index = -1; // -1: not queued (no sound output)
        bool filled = false;
    };
    Queued queue(ObjectNode* node, Operation op, int32_t value, std::string text = {},
                 std::vector<uint8_t> image = {});
    // Waits until the queued operation has been executed.
    void wait(const Queued& queued);

    // The current sound folder, which sound names are resolved against.
    const std::string& folder() const { return folder_; }

    // The tree, for reading under the engine lock.
    const ObjectTree& tree() const { return tree_; }
    std::mutex& engine_lock() { return engine_lock_; }

  private:
    struct Entry {
        ObjectNode* node = nullptr;
        Operation op = Operation::Touch;
        int32_t value = 0;
        std::string text;
        std::vector<uint8_t> image;
        bool done = true;
    };

    void thread_loop();
    void pause_briefly();
    void run_pass(uint32_t now);
    void execute(Entry& entry, uint32_t now);
    void update_node(ObjectNode& node, uint32_t now);
    void stop_all();

    // Operations (with the engine lock held).
    void load(ObjectNode& node, std::string file, std::vector<uint8_t> image);
    void play(ObjectNode& node, int32_t fade_time, uint32_t now);
    void fade_out(SoundRecord& r, int32_t fade_time, uint32_t now);
    void set_pause(ObjectNode& node, bool pause, uint32_t now);
    void unload(SoundRecord& r);
    void suspend(SoundRecord& r, uint32_t now);
    void resume(ObjectNode& node);
    int start_buffer(SoundRecord& r, int64_t position_ms);
    void end_playback(SoundRecord& r);

    // Effective volumes and the buffer settings.
    int32_t effective_volume(const ObjectNode& node) const;
    void apply_volume(ObjectNode& node);
    void apply_pan(SoundRecord& r);
    void apply_frequency(SoundRecord& r);

    void ramp(ObjectNode& node, uint32_t now);
    void track_position(SoundRecord& r);

    NodeState state_of(ObjectNode& node);
    // Stops and unlinks the node and everything below it; true when a push filled the queue.
    bool delete_node(ObjectNode& node);

    std::mutex& engine_lock_;
    platform::Clock& clock_;
    uint8_t sound_mode_ = 0;
    std::unique_ptr<platform::AudioDevice> device_;
    PassDriver driver_ = PassDriver::Thread;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    bool running_ = false; // passes run (guarded by the engine lock)

    ObjectTree tree_;
    std::string folder_ = "S0";
    std::vector<Entry> entries_;
    int read_ = 0, write_ = 0, pending_ = 0;

    Activity activity_;
    bool output_paused_ = false;
    uint32_t last_pass_ = 0, next_pass_ = 0;
};

// The record of a sound-tree node.
inline SoundRecord& record_of(const ObjectNode& node) {
    return *node.payload_as<SoundRecord>();
}
inline bool sounding(NodeState s) {
    return s == NodeState::Ramping || s == NodeState::Playing || s == NodeState::FadingOut;
}

} // namespace qelmar::sound
