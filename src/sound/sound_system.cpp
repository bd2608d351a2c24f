/*
 * Runs sounds as a tree of nodes that script commands change only through a ring of queued
 * operations. queue writes entries under the engine lock, and each pass, run by a thread or by
 * step_to under a clock driver, executes them in order and marks each one done for wait. A pass
 * also pauses or resumes output by the engine's activity, ramps volumes, refills buffers and
 * tracks play positions. Node states run from Idle to Loaded, then to Ramping and Playing, and
 * back to Idle through FadingOut or the end of playback. A group's volume scales every node below
 * it.
 */
#include "sound/sound_system.h"

#include <algorithm>
#include <system_error>

#include "sound/laws.h"

namespace qelmar::sound {
namespace {

// Calls `f` on every node below `node` that has a record, parents before their children.
template <class F> void for_each_below(ObjectNode& node, F&& f) {
    // The callback runs on each child before its subtree. A node without a record is skipped, but
    // its children are still visited.
    for (auto& child : node.children) {
        if (child->payload) f(*child);
        for_each_below(*child, f);
    }
}

// Volume × 1024 per ms that covers `difference` in `fade_time` ms (at once for 0). A rate that
// rounds to nothing still moves, so that every ramp ends.
int64_t ramp_rate(int64_t difference, int32_t fade_time) {
    if (fade_time == 0) return difference * 1024;
    // For example, difference 256 over 1000 ms gives 262 per ms, which is 127 volume after 500 ms.
    // Difference 1 over 2000 ms rounds to 0 and becomes 1.
    int64_t rate = difference * 1024 / fade_time;
    if (rate == 0 && difference != 0) rate = (difference > 0) == (fade_time > 0) ? 1 : -1;
    return rate;
}

// The bytes the play cursor moved since it was last read (once round the ring at most).
int64_t cursor_advance(SoundStream& s) {
    uint32_t cursor = s.buffer->cursors().play;
    uint32_t last = s.last_play_cursor;
    s.last_play_cursor = cursor;
    // When the cursor has wrapped, the ring size is added back. For example, with size 8000, last
    // 7000 and cursor 1000, the advance is 2000.
    return cursor >= last ? cursor - last : int64_t(cursor) + s.buffer->size() - last;
}

} // namespace

SoundSystem::SoundSystem(std::mutex& engine_lock, platform::Clock& clock)
    : engine_lock_(engine_lock), clock_(clock), entries_(kQueueSize) {
    // The "S0" node exists from construction, with its own record, before start is called.
    tree_.add_child(tree_.root(), "S0", true, 0).payload = std::make_unique<SoundRecord>();
}

SoundSystem::~SoundSystem() {
    shutdown();
}

StartResult SoundSystem::start(uint8_t sound_mode, std::unique_ptr<platform::AudioDevice> device,
                               PassDriver driver) {
    sound_mode_ = sound_mode;
    if (sound_mode_ == 0) return {};
    if (!device) {
        // Without a device, sound is switched off. The status stays 0 and only the message
        // differs: mode 2 gets its own text.
        sound_mode_ = 0;
        return {0, "サウンド初期化エラー",
                sound_mode == 2 ? "利用可能なサウンドドライバが存在しませんでした。"
                                  "起動にはサウンド機能が正常に動作している必要があります。"
                                : "サウンド機能が無効になっています。"
                                  "アプリケーション終了までサウンドは出力されません。"};
    }
    device_ = std::move(device);
    driver_ = driver;
    ObjectNode* keep_alive = nullptr;
    {
        std::lock_guard lock(engine_lock_);
        // running_ is set before the thread exists and before the queue calls below, which return
        // nothing while it is false.
        running_ = true;
        last_pass_ = clock_.now();
        next_pass_ = last_pass_ + kIdlePassInterval;
        keep_alive = &tree_.add_child(tree_.root(), "ROOT", false, kKeepAliveOrder);
        auto record = std::make_unique<SoundRecord>();
        record->stream.decoder = DecoderKind::Wav;
        keep_alive->payload = std::move(record);
    }
    if (driver_ == PassDriver::Thread) {
        try {
            thread_ = std::thread(&SoundSystem::thread_loop, this);
        } catch (const std::system_error&) {
            std::lock_guard lock(engine_lock_);
            running_ = false;
            sound_mode_ = 0;
            return {0, "", "[エラー]\n\nSoundスレッドが作成できませんでした。"};
        }
    }
    // The keep-alive node plays silence, very softly, for the whole run.
    queue(keep_alive, Operation::SetVolume, 2);
    // The name " " only makes the file name non-empty so that play can reopen the node. load gives
    // this node the silent image instead of the passed bytes.
    queue(keep_alive, Operation::Load, 0, " ");
    queue(keep_alive, Operation::Play, 0);
    return {};
}

void SoundSystem::shutdown() {
    // stopping_ makes the thread loop end. Under the clock driver, step_to then runs any passes
    // already due before the output stops.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    step_to(clock_.now());
    std::lock_guard lock(engine_lock_);
    if (!running_) return;
    stop_all();
    running_ = false;
    device_.reset(); // the output closes, and a capture of it is complete
}

void SoundSystem::stop_all() {
    // Every sound is turned almost silent and let go of; the buffers go after one more period.
    for_each_below(tree_.root(), [&](ObjectNode& node) {
        SoundRecord& r = record_of(node);
        if (r.state == NodeState::Idle) return;
        // Each sounding node drops to volume 2 scaled by its parent's effective volume. For
        // example, under a group at 128 that is 1.
        int64_t group = node.parent && node.parent->payload ? effective_volume(*node.parent) : 256;
        if (r.stream.buffer) r.stream.buffer->set_volume(buffer_volume(2 * group / 256));
        r.state = NodeState::Idle;
    });
    // Waiting one idle period and advancing the device lets the quiet settings reach the output
    // before the buffers are freed.
    clock_.sleep(kIdlePassInterval);
    device_->advance_to(clock_.now());
    for_each_below(tree_.root(), [](ObjectNode& node) { record_of(node).stream.unload(); });
}

void SoundSystem::thread_loop() {
    while (!stopping_) {
        bool busy;
        {
            std::lock_guard lock(engine_lock_);
            busy = pending_ > 0;
        }
        // A non-empty queue selects the shorter busy interval.
        clock_.sleep(busy ? kBusyPassInterval : kIdlePassInterval);
        std::lock_guard lock(engine_lock_);
        // stopping_ is checked again after the sleep so that no pass runs once shutdown has begun.
        if (stopping_) break;
        run_pass(clock_.now());
    }
}

void SoundSystem::step_to(uint32_t now) {
    if (driver_ != PassDriver::Clock) return;
    std::lock_guard lock(engine_lock_);
    // Right after a pass the queue is empty, so the next one is a full period later.
    while (running_ && int32_t(now - next_pass_) >= 0) {
        run_pass(next_pass_);
        next_pass_ += kIdlePassInterval;
    }
}

void SoundSystem::set_activity(const Activity& activity) {
    std::lock_guard lock(engine_lock_);
    activity_ = activity;
}

void SoundSystem::pause_briefly() {
    clock_.sleep(1);
    step_to(clock_.now());
}

SoundSystem::Queued SoundSystem::queue(ObjectNode* node, Operation op, int32_t value,
                                       std::string text, std::vector<uint8_t> image) {
    // Due passes run first, which under the clock driver can also empty a full queue.
    step_to(clock_.now());
    std::unique_lock lock(engine_lock_);
    // A push never overwrites an operation that waits to be executed.
    while (running_ && pending_ == kQueueSize) {
        lock.unlock();
        pause_briefly();
        lock.lock();
    }
    if (!running_) return {};
    entries_[size_t(write_)] = {node, op, value, std::move(text), std::move(image), false};
    Queued queued{write_, false};
    write_ = (write_ + 1) % kQueueSize;
    ++pending_;
    // filled is true only for the push that takes the last free slot.
    queued.filled = pending_ == kQueueSize;
    return queued;
}

void SoundSystem::wait(const Queued& queued) {
    // A negative index is never waited on.
    if (queued.index < 0) return;
    for (;;) {
        {
            std::lock_guard lock(engine_lock_);
            // The wait ends when the entry is done or when the system has stopped, so it cannot
            // hang after shutdown.
            if (entries_[size_t(queued.index)].done || !running_) return;
        }
        pause_briefly();
    }
}

void SoundSystem::run_pass(uint32_t now) {
    device_->advance_to(now);
    // With keep_running set, only an engine pause silences output. Otherwise an inactive main
    // window does too.
    bool pause = activity_.keep_running ? activity_.engine_paused
                                        : activity_.engine_paused || !activity_.main_window_active;
    // All nodes are suspended or resumed only when this choice changes.
    if (pause != output_paused_) {
        output_paused_ = pause;
        for_each_below(tree_.root(), [&](ObjectNode& node) {
            if (pause)
                suspend(record_of(node), now);
            else
                resume(node);
        });
    }
    while (pending_ > 0) {
        Entry& entry = entries_[size_t(read_)];
        // An entry without a node is still marked done, so its waiter is released.
        if (entry.node) execute(entry, now);
        entry.done = true;
        // The file image is dropped once the entry has run, so the ring does not keep it.
        entry.image = {};
        read_ = (read_ + 1) % kQueueSize;
        --pending_;
    }
    for_each_below(tree_.root(), [&](ObjectNode& node) { update_node(node, now); });
    // last_pass_ lets ramp shift a waiting ramp's start by exactly the gap between passes.
    last_pass_ = now;
}

void SoundSystem::execute(Entry& entry, uint32_t now) {
    ObjectNode& node = *entry.node;
    SoundRecord& r = record_of(node);
    SoundStream& s = r.stream;
    // Most of the settings below are ignored on an idle node. A loaded node that is not yet
    // playing still takes them.
    const bool idle = r.state == NodeState::Idle;
    const int32_t value = entry.value;
    switch (entry.op) {
    case Operation::Load:
        load(node, std::move(entry.text), std::move(entry.image));
        break;
    case Operation::Play:
        play(node, value, now);
        break;
    case Operation::Pause:
        r.paused = uint8_t(value);
        set_pause(node, value != 0, now);
        break;
    case Operation::FadeOut:
        fade_out(r, value, now);
        break;
    case Operation::SetVolume:
        // All three are set together, so a later ramp or fade starts from this volume.
        r.volume = r.previous_target = r.target = value;
        apply_volume(node);
        break;
    case Operation::SetTarget:
        r.previous_target = r.target;
        r.target = value;
        break;
    case Operation::SetLoops:
        if (!idle) s.loops_remaining = value;
        break;
    case Operation::SetEnd:
        // The end is clamped to the length. A start or loop start at or past the length falls back
        // to 0.
        if (!idle) s.end = std::min<int64_t>(value, s.total_length);
        break;
    case Operation::SetStart:
        if (!idle) s.start = value < s.total_length ? value : 0;
        break;
    case Operation::SetLoopStart:
        if (!idle) s.loop_start = value < s.total_length ? value : 0;
        break;
    case Operation::SetPan:
        if (idle) break;
        r.pan = value;
        apply_pan(r);
        break;
    case Operation::SetFrequency:
        if (idle) break;
        r.frequency = value;
        apply_frequency(r);
        break;
    case Operation::Touch:
        break;
    case Operation::Unload:
        unload(r);
        break;
    }
}

void SoundSystem::load(ObjectNode& node, std::string file, std::vector<uint8_t> image) {
    SoundRecord& r = record_of(node);
    SoundStream& s = r.stream;
    // On a node that is not idle, a load only unloads it and leaves it idle, which is why sound()
    // queues an Unload first.
    if (r.state != NodeState::Idle) {
        s.unload();
        r.state = NodeState::Idle;
        r.suspended = false;
        return;
    }
    r.file = std::move(file);
    r.loop_limit = r.plays_completed = s.loops_remaining = 0;
    r.pan = r.frequency = 256;
    s.start = s.loop_start = s.end = s.pass_loop_start = s.pass_end = 0;
    r.played_bytes = 0;
    s.unload();
    s.image = node.order == kKeepAliveOrder ? silent_wav_image() : std::move(image);
    // If the stream cannot be opened, the node is left unloaded and idle.
    if (s.open(*device_) != 0) {
        s.unload();
        return;
    }
    s.end = s.total_length;
    r.state = NodeState::Loaded;
}

int SoundSystem::start_buffer(SoundRecord& r, int64_t position_ms) {
    SoundStream& s = r.stream;
    if (int result = s.first_fill(position_ms); result != 0) return result;
    // Played bytes start at the seek offset, so positions count from the start of the sound.
    r.played_bytes = s.seek_bytes;
    s.last_play_cursor = s.buffer->cursors().play;
    apply_pan(r);
    apply_frequency(r);
    return 0;
}

void SoundSystem::play(ObjectNode& node, int32_t fade_time, uint32_t now) {
    SoundRecord& r = record_of(node);
    SoundStream& s = r.stream;
    if (r.state == NodeState::Idle) {
        // A sound that has ended is opened again from its file image.
        if (r.file.empty() || s.open(*device_) != 0) return;
    }
    switch (r.state) {
    case NodeState::Idle:
    case NodeState::Loaded:
        r.ramp_start_time = now;
        // The stored start is used only when it lies before the end. Otherwise playback starts
        // from 0.
        if (start_buffer(r, s.start < s.end ? s.start : 0) != 0) return;
        // Playback starts silent and ramps up to the target. With fade time 0, the next ramp call
        // reaches the target in the same pass.
        r.volume = 0;
        apply_volume(node);
        s.buffer->play(true);
        r.ramp_start_volume = 0;
        r.fade_time = fade_time;
        r.ramp_rate = ramp_rate(r.target, fade_time);
        r.state = NodeState::Ramping;
        break;
    case NodeState::Ramping:
    case NodeState::Playing:
        r.ramp_start_volume = r.volume;
        r.ramp_start_time = now;
        r.fade_time = fade_time;
        // A sound that is already playing re-ramps from its current volume to its current target.
        r.ramp_rate = ramp_rate(int64_t(r.target) - r.volume, fade_time);
        r.state = NodeState::Ramping;
        break;
    case NodeState::FadingOut:
        // Play on a node that is fading out stops it at once.
        end_playback(r);
        break;
    }
}

void SoundSystem::fade_out(SoundRecord& r, int32_t fade_time, uint32_t now) {
    if (!sounding(r.state)) return;
    // A fade-in on its way falls at the pace of the volume it was heading for (when it had one).
    bool heading = r.state == NodeState::Ramping && r.previous_target > 0;
    // For example, a fade-in at volume 50 heading for 200, with fade 1000, falls at -204 per ms
    // (×1024) and is silent after about 251 ms.
    r.ramp_rate = ramp_rate(-(heading ? r.previous_target : r.volume), fade_time);
    r.ramp_start_volume = r.volume;
    r.ramp_start_time = now;
    r.fade_time = fade_time;
    r.state = NodeState::FadingOut;
}

void SoundSystem::end_playback(SoundRecord& r) {
    r.volume = 0;
    r.stream.release();
    r.state = NodeState::Idle;
    r.suspended = false;
}

void SoundSystem::unload(SoundRecord& r) {
    r.file.clear();
    end_playback(r);
    r.stream.unload();
    r.pause_time = 0;
}

void SoundSystem::set_pause(ObjectNode& node, bool pause, uint32_t now) {
    auto apply = [&](ObjectNode& n) {
        if (pause)
            suspend(record_of(n), now);
        else
            resume(n);
    };
    apply(node);
    for_each_below(node, apply);
}

void SoundSystem::suspend(SoundRecord& r, uint32_t now) {
    if (!sounding(r.state) || r.suspended || !r.stream.buffer) return;
    // The cursor's advance is counted before the buffer is released, so resume knows where to
    // start again.
    r.played_bytes += cursor_advance(r.stream);
    r.stream.release();
    r.suspended = true;
    r.pause_time = now;
}

void SoundSystem::resume(ObjectNode& node) {
    SoundRecord& r = record_of(node);
    if (!r.suspended) return;
    // Resuming happens only when this node and every ancestor with a record is switched on (1) and
    // not paused.
    for (const ObjectNode* n = &node; n && n->payload; n = n->parent) {
        const SoundRecord& on_path = record_of(*n);
        if (on_path.audible != 1 || on_path.paused) return;
    }
    SoundStream& s = r.stream;
    int64_t per_second = s.bytes_per_second();
    int64_t position = per_second > 0 ? r.played_bytes * 1000 / per_second : 0;
    if (s.open(*device_) != 0) return;
    // A position at or past the end restarts the sound from 0.
    if (position >= s.end) position = 0;
    if (start_buffer(r, position) != 0) return;
    apply_volume(node);
    s.buffer->play(true);
    r.suspended = false;
    r.pause_time = 0;
}

int32_t SoundSystem::effective_volume(const ObjectNode& node) const {
    const SoundRecord& r = record_of(node);
    // Volumes multiply up the tree in 256ths. For example, a node at 128 in a group at 128 gives
    // 64. A node that is switched off gives 0.
    int64_t share = r.audible == 1 ? r.volume : 0;
    if (node.parent && node.parent->payload) share = share * effective_volume(*node.parent) / 256;
    return int32_t(std::clamp<int64_t>(share, INT32_MIN, INT32_MAX));
}

void SoundSystem::apply_volume(ObjectNode& node) {
    auto apply = [&](ObjectNode& n) {
        SoundRecord& r = record_of(n);
        if (r.stream.buffer) r.stream.buffer->set_volume(buffer_volume(effective_volume(n)));
    };
    apply(node);
    // A group's volume is a factor of everything below it.
    if (node.group) for_each_below(node, apply);
}

void SoundSystem::apply_pan(SoundRecord& r) {
    if (r.stream.buffer) r.stream.buffer->set_pan(buffer_pan(r.pan));
}

void SoundSystem::apply_frequency(SoundRecord& r) {
    if (r.stream.buffer)
        r.stream.buffer->set_frequency(buffer_frequency(r.frequency, r.stream.format.rate));
}

void SoundSystem::update_node(ObjectNode& node, uint32_t now) {
    ramp(node, now);
    SoundRecord& r = record_of(node);
    if (!sounding(r.state) || r.suspended || !r.stream.buffer) return;
    r.stream.refill_check();
    track_position(r);
}

void SoundSystem::ramp(ObjectNode& node, uint32_t now) {
    SoundRecord& r = record_of(node);
    if (r.state != NodeState::Ramping && r.state != NodeState::FadingOut) return;
    if (r.suspended || output_paused_) {
        // While the node is suspended or output is paused, the ramp's start moves forward by the
        // gap between passes, so the paused time does not count.
        r.ramp_start_time += now - last_pass_; // the ramp waits
        return;
    }
    const bool fading_out = r.state == NodeState::FadingOut;
    const int64_t goal = fading_out ? 0 : r.target;
    // A ramp of no time is over in the pass that starts it, so no sound begins muted.
    int64_t value =
        r.fade_time == 0
            ? goal
            : int64_t(uint32_t(now - r.ramp_start_time)) * r.ramp_rate / 1024 + r.ramp_start_volume;
    // The direction of the rate decides which side of the goal ends the ramp, and a value past the
    // goal is pulled back to it.
    bool done = r.ramp_rate >= 0 ? value >= goal : value <= goal;
    if (done) value = goal;
    r.volume = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    apply_volume(node);
    if (!done) return;
    if (!fading_out) {
        r.state = NodeState::Playing;
        return;
    }
    // After a fade-out, volume and targets reset to 256 for the next play. The buffer is released,
    // but the file is kept, so Play reopens it.
    r.volume = 256;
    r.ramp_start_volume = 0;
    r.target = r.previous_target = 256;
    r.stream.release();
    r.state = NodeState::Idle;
}

void SoundSystem::track_position(SoundRecord& r) {
    SoundStream& s = r.stream;
    r.played_bytes += cursor_advance(s);
    const int64_t per_second = s.bytes_per_second();
    // A pass end set by the decoder takes precedence over the sound's own end.
    const int64_t pass_end = s.pass_end != 0 ? s.pass_end : s.end;
    if (r.played_bytes * 1000 / per_second < pass_end) return;
    // The next pass starts where the decoder looped to, and as far past it as the play cursor
    // already is past the end.
    int64_t loop_start = s.pass_end != 0        ? s.pass_loop_start
                         : s.loop_start < s.end ? s.loop_start
                                                : 0;
    // For example, at 176400 bytes per second with pass end 2000 ms and 360000 bytes played, the
    // overshoot is 7200 bytes.
    int64_t overshoot = r.played_bytes - pass_end * per_second / 1000;
    s.pass_loop_start = s.pass_end = 0;
    // The count reaches at least 1 before this test, so a loop limit of 0 never matches and the
    // sound loops on. A limit of 2 stops it after the second play.
    if (++r.plays_completed == r.loop_limit) {
        r.plays_completed = 0;
        r.played_bytes = 0;
        s.release();
        r.state = NodeState::Idle;
        return;
    }
    // Counting continues from the loop start plus the bytes already played past the end.
    r.played_bytes = loop_start * per_second / 1000 + overshoot;
}

NodeState SoundSystem::state_of(ObjectNode& node) {
    // This function takes the lock itself, so callers must not already hold it.
    std::lock_guard lock(engine_lock_);
    return record_of(node).state;
}

} // namespace qelmar::sound
