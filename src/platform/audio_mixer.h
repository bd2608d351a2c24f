// The software mixer behind both audio back-ends: it owns the buffers' sample data and mixes the
// playing ones into the 44 100 Hz 16-bit stereo output.
#pragma once

#include <memory>
#include <span>

#include "platform/audio.h"

namespace qelmar::platform {

class Mixer {
  public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The buffers stay usable (and silent) when the mixer goes first.
    std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format, uint32_t size);
    // Fills `out` (interleaved left, right) with the next frames of every playing buffer, summed
    // and saturated; the buffers' play positions move on by what was played.
    void mix(std::span<int16_t> out);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

} // namespace qelmar::platform
