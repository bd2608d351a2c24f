// How a node's volume (0..256), pan (0..512) and frequency (0..512) become buffer settings.
#pragma once

#include <cstdint>

namespace qelmar::sound {

// 4000 × log10(v / 256) hundredths of a decibel, clamped to -10000..0 (0 and below: -10000).
int32_t buffer_volume(int64_t volume);
// k = p up to 256, else 512 - p; a = 4000 × log10(k / 256) clamped; a on the left side, -a on
// the right. A value outside 0..512 is the centre.
int32_t buffer_pan(int64_t pan);
// rate + (f - 256) × (rate / 2) / 256: 0 plays at half speed, 512 at one and a half; a value
// outside 0..512 counts as 256.
uint32_t buffer_frequency(int64_t frequency, uint32_t rate);

} // namespace qelmar::sound
