/*
 * Maps node volume, pan and frequency onto buffer settings by the formulas given in the header.
 */
#include "sound/laws.h"

#include <algorithm>
#include <cmath>

namespace qelmar::sound {

int32_t buffer_volume(int64_t volume) {
    if (volume <= 0) return -10000;
    // For example, volume 128 gives 4000 × log10(0.5) ≈ -1204 hundredths of a decibel. Volume 256
    // or more clamps to 0.
    return int32_t(std::clamp(4000.0 * std::log10(double(volume) / 256.0), -10000.0, 0.0));
}

int32_t buffer_pan(int64_t pan) {
    if (pan < 0 || pan > 512) return 0;
    int32_t a = buffer_volume(pan <= 256 ? pan : 512 - pan);
    return pan <= 256 ? a : -a;
}

uint32_t buffer_frequency(int64_t frequency, uint32_t rate) {
    if (frequency < 0 || frequency > 512) frequency = 256;
    // For example, with rate 44100: f = 0 gives 44100 - 22050 = 22050, and f = 512 gives 66150.
    return uint32_t(int64_t(rate) + (frequency - 256) * int64_t(rate / 2) / 256);
}

} // namespace qelmar::sound
