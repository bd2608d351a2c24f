// What the three sound commands ask of the sound system.
#include <cstdlib>

#include "common/byte_reader.h"
#include "resources/files.h"
#include "sound/sound_system.h"

namespace qelmar::sound {
namespace {

// The group flag selects which kind of node to look for. A node without a payload counts as
// absent.
ObjectNode* find_node(const ObjectTree& tree, const ResolvedPath& path) {
    ObjectNode* node = tree.find(path.path, path.group ? NodeKind::Group : NodeKind::Leaf);
    return node && node->payload ? node : nullptr;
}

// The loudness of one channel at the play cursor; -1 without a buffer of a known format.
int64_t level(const SoundStream& s, bool second) {
    const platform::AudioFormat& f = s.format;
    // Only 1- or 2-channel buffers of 8 or 16 bits pass, so one frame, at most 4 bytes, fits in
    // `frame`.
    if (!s.buffer || (f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16))
        return -1;
    uint8_t frame[4] = {};
    s.buffer->read(s.buffer->cursors().play, {frame, f.block_align});
    size_t channel = second && f.channels == 2 ? 1 : 0;
    // 8-bit samples are unsigned and centred on 128, so a byte of 200 gives 72. A mono buffer
    // asked for the second channel reads channel 0.
    if (f.bits == 8) return std::abs(int(frame[channel]) - 128);
    return std::abs(int(int16_t(load_le16(frame + 2 * channel))));
}

} // namespace

FileSource file_source(resources::Files& files) {
    // The returned function keeps a reference to `files`, so `files` must outlive it. It returns 1
    // when the sound is not found, -1 when its pack is unreadable, and 0 otherwise.
    return [&files](std::string_view requested, SoundFile& found) {
        resources::LookupRecord record;
        switch (files.probe(record, found.name, requested, resources::ProbeKind::Sound)) {
        case resources::Found::No:
            return 1;
        case resources::Found::PackUnreadable:
            return -1;
        case resources::Found::Yes:
            break;
        }
        found.type = record.type_code != 0 ? record.type_code : resources::file_type_of(found.name);
        if (files.read(record, found.name, found.bytes) != resources::ReadOutcome::Ok)
            found.bytes.clear();
        return 0;
    };
}

CommandResult SoundSystem::sound(const ResolvedPath& path, const SoundArguments& args,
                                 const FileSource& files, std::string_view command_name) {
    CommandResult result;
    // With sound off, every argument is ignored and an empty result is returned.
    if (sound_mode_ == 0) return result;
    ObjectNode* node;
    {
        // The tree is searched and changed only under the engine lock, because passes walk the
        // same tree.
        std::lock_guard lock(engine_lock_);
        node = find_node(tree_, path);
        if (!node) {
            // A missing group given a file is error 101292. A missing leaf without a file has
            // nothing to set, so nothing happens. Every other case creates the node.
            if (path.group && args.file) return {-1, 101292, {command_name}};
            if (!path.group && !args.file) return result;
            std::string missing;
            node = tree_.create(path.path, path.group, 1, &missing);
            // When creation fails, `missing` names the failing component for report 100230.
            if (!node) return {-1, 100230, {missing}};
            node->payload = std::make_unique<SoundRecord>();
        }
    }
    // Each queued operation ORs its full-queue flag into the result, so the command reports a full
    // queue once.
    auto push = [&](Operation op, int32_t value, std::string text = {},
                    std::vector<uint8_t> image = {}) {
        Queued queued = queue(node, op, value, std::move(text), std::move(image));
        result.queue_filled |= queued.filled;
        return queued;
    };
    SoundRecord& r = record_of(*node);
    if (args.file) {
        // A Load on a node that is not idle only unloads it. Waiting on an Unload first makes the
        // Load below run on an idle node.
        if (state_of(*node) != NodeState::Idle) wait(push(Operation::Unload, 0));
        SoundFile found;
        int looked_up = files(*args.file, found);
        if (looked_up < 0) {
            result.status = -1;
            result.code = 901040;
            result.args = {*args.file};
        }
        // A lookup that simply finds nothing (1) returns without error, and the node stays as it
        // was.
        if (looked_up != 0) return result;
        DecoderKind kind = found.type == resources::kTypeWav   ? DecoderKind::Wav
                           : found.type == resources::kTypeOgg ? DecoderKind::OggVorbis
                                                               : DecoderKind::None;
        if (kind == DecoderKind::None) {
            result.status = -1;
            result.code = 100030;
            result.args = {command_name, found.name};
            return result;
        }
        {
            std::lock_guard lock(engine_lock_);
            r.stream.decoder = kind;
        }
        // The command waits until a pass has executed the load, so the node has its stream before
        // the command returns.
        wait(push(Operation::Load, 0, found.name, std::move(found.bytes)));
    }
    if (args.on) {
        int32_t volume;
        {
            std::lock_guard lock(engine_lock_);
            // The on flag is stored at once. Re-queuing the current volume makes the pass re-apply
            // it, so the buffer's effective volume follows the flag.
            r.audible = uint8_t(*args.on);
            volume = r.volume;
        }
        push(Operation::SetVolume, volume);
    }
    if (args.start) push(Operation::SetStart, *args.start);
    if (args.loop_start) push(Operation::SetLoopStart, *args.loop_start);
    if (args.end) push(Operation::SetEnd, *args.end);
    if (args.loop) {
        {
            std::lock_guard lock(engine_lock_);
            r.loop_limit = *args.loop;
        }
        push(Operation::SetLoops, *args.loop);
    }
    if (args.pan) push(Operation::SetPan, *args.pan);
    if (args.frequency) push(Operation::SetFrequency, *args.frequency);
    // With a play argument, the volume becomes the target of the coming ramp. Without one, it is
    // set immediately.
    if (args.volume) push(args.play ? Operation::SetTarget : Operation::SetVolume, *args.volume);
    if (args.play) {
        int32_t time = args.time.value_or(0);
        // play = 1 starts playback or re-ramps it, and is waited for. Any other value starts a
        // fade-out, which is not waited for.
        if (*args.play == 1)
            wait(push(Operation::Play, time));
        else
            push(Operation::FadeOut, time);
    }
    // Any pause value other than 1 counts as unpause.
    if (args.pause) wait(push(Operation::Pause, *args.pause == 1 ? 1 : 0));
    return result;
}

CommandResult SoundSystem::remove(const ResolvedPath& path) {
    ObjectNode* node;
    {
        std::lock_guard lock(engine_lock_);
        node = find_node(tree_, path);
    }
    CommandResult result;
    if (node) result.queue_filled = delete_node(*node);
    return result;
}

bool SoundSystem::delete_node(ObjectNode& node) {
    bool filled = false;
    // The children are copied under the lock and the lock is then released, because queue and wait
    // take it themselves. Children are deleted first, each one unloaded and unlinked before its
    // parent.
    std::vector<ObjectNode*> children;
    {
        std::lock_guard lock(engine_lock_);
        for (auto& child : node.children) children.push_back(child.get());
    }
    for (ObjectNode* child : children) filled |= delete_node(*child);
    Queued queued = queue(&node, Operation::Unload, 0);
    wait(queued);
    std::lock_guard lock(engine_lock_);
    tree_.unlink(node);
    return filled || queued.filled;
}

std::optional<SoundValue> SoundSystem::get(const ResolvedPath& path, Selector selector) {
    // The whole query runs under the lock, so every value comes from the same state between
    // passes.
    std::lock_guard lock(engine_lock_);
    ObjectNode* node = find_node(tree_, path);
    if (!node) return std::nullopt;
    const SoundRecord& r = record_of(*node);
    const SoundStream& s = r.stream;
    SoundValue v;
    switch (selector) {
    case Selector::Loaded:
        v.number = s.decoder != DecoderKind::None;
        break;
    case Selector::On:
        v.number = r.audible;
        break;
    case Selector::Playing:
        v.number = sounding(r.state);
        break;
    case Selector::Pause:
        v.number = r.paused;
        break;
    case Selector::Volume:
        v.number = r.volume;
        break;
    case Selector::Pan:
        v.number = r.pan;
        break;
    case Selector::Frequency:
        v.number = r.frequency;
        break;
    case Selector::File:
        v.text = r.file;
        v.is_text = true;
        break;
    case Selector::Decoder:
        v.number = int(s.decoder);
        break;
    case Selector::Start:
        v.number = s.start;
        break;
    case Selector::LoopStart:
        v.number = s.loop_start;
        break;
    case Selector::End:
        v.number = s.end;
        break;
    case Selector::Loop:
        v.number = r.loop_limit;
        break;
    case Selector::Count:
        v.number = r.plays_completed;
        break;
    case Selector::Position:
        if (s.has_format && s.bytes_per_second() > 0)
            v.number = r.played_bytes * 1000 / s.bytes_per_second();
        else
            v.numeric_only = true;
        break;
    case Selector::Length:
        v.number = s.total_length;
        break;
    case Selector::Channels:
        v.number = s.format.channels;
        break;
    case Selector::Bits:
        v.number = s.format.bits;
        break;
    case Selector::Rate:
        v.number = s.format.rate;
        break;
    case Selector::Level:
        v.number = level(s, false);
        break;
    case Selector::Level2:
        v.number = level(s, true);
        break;
    case Selector::Source:
        v.number = int(s.source);
        break;
    }
    return v;
}

} // namespace qelmar::sound
