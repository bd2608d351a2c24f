// The headless audio device.
#pragma once

#include <memory>

#include "platform/audio.h"

namespace qelmar::platform {

// Mixes into nothing but `sink`: frame k of the stream is due at clock origin + k / 44.1 ms, and
// `advance_to` mixes every frame due by then.
std::unique_ptr<AudioDevice> open_headless_audio(uint32_t origin_ms, AudioSink sink = {});

} // namespace qelmar::platform
