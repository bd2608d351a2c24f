// Plays a sound file image through the sound stream as the sound thread would: open the decoder,
// seek (into the silence before the data), fill the buffer and refill it half by half across loops.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/headless/headless_audio.h"
#include "sound/stream.h"

namespace qelmar::fuzz {

inline void play_sound_image(std::vector<uint8_t> image, sound::DecoderKind kind) {
    auto device = platform::open_headless_audio(0);
    sound::SoundStream s;
    s.image = std::move(image);
    s.decoder = kind;
    if (s.open(*device) != 0) return;
    s.end = s.total_length;
    s.loop_start = s.total_length / 3;
    s.first_fill(-5);
    for (int i = 0; i < 3; ++i) {
        s.write_offset = i % 2 ? 0 : s.buffer->size() / 2;
        s.refill();
    }
    s.seek(s.total_length);
    s.refill();
}

} // namespace qelmar::fuzz
