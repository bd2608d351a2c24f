// WAV file images: the RIFF chunk walk, and the conversion of compressed encodings (IMA ADPCM,
// Microsoft ADPCM, A-law, mu-law) to 16-bit PCM.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio.h"

namespace qelmar::sound {

// Result codes of opening a WAV image.
enum WavResult : int {
    kWavNoRiff = -10040,
    kWavNotWave = -10050,
    kWavNoFormat = -10060,
    kWavNoData = -10080,
    kWavPcmChunksMissing = -10090,
    kWavNoPcmForm = -10200,
    kWavOutputTooLarge = -10220,
};

enum WaveFormatTag : uint16_t {
    kTagPcm = 1,
    kTagMsAdpcm = 2,
    kTagALaw = 6,
    kTagMuLaw = 7,
    kTagImaAdpcm = 0x11,
};

// The "fmt " chunk (fields missing from a short chunk read as 0).
struct WaveFormat {
    uint16_t tag = 0, channels = 0;
    uint32_t rate = 0, bytes_per_second = 0;
    uint16_t block_align = 0, bits = 0;
    std::span<const uint8_t>
        extra; // the bytes after the size field, as far as the chunk holds them
    size_t chunk_size = 0;
};

struct WavImage {
    WaveFormat format;
    // The data chunk, cut to what the image holds.
    size_t data_offset = 0, data_size = 0;
};

// Walks the chunks of a RIFF "WAVE" image. Returns 0 or a WavResult.
int parse_wav(std::span<const uint8_t> image, WavImage& out);

// The largest converted PCM image.
constexpr size_t kMaxConvertedBytes = size_t(1) << 30;

// Decodes the data chunk of a compressed WAV into 16-bit PCM of the same channels and rate.
// Returns 0, kWavNoPcmForm for an encoding without a decoder (or a format it cannot hold), or
// kWavOutputTooLarge.
int convert_to_pcm(std::span<const uint8_t> image, const WavImage& wav, std::vector<uint8_t>& pcm,
                   platform::AudioFormat& format);

} // namespace qelmar::sound
