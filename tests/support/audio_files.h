// Sound files made in memory for tests and benchmarks: PCM WAV images, sine waves, Ogg Vorbis
// encoded with libvorbisenc and decoded with libvorbisfile.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qelmar::test {

// A RIFF WAVE image with the given format chunk fields and data chunk.
std::vector<uint8_t> wav_image(uint16_t tag, int channels, int rate, int bits, int block_align,
                               std::span<const uint8_t> data, std::span<const uint8_t> extra = {});
// A PCM WAV of interleaved 16-bit samples, stored with 8 or 16 bits.
std::vector<uint8_t> pcm_wav(int channels, int rate, int bits, std::span<const int16_t> samples);

// `frames` frames of a sine of `hz` (every channel the same), peak `amplitude`.
std::vector<int16_t> sine(int channels, int rate, double hz, int frames, double amplitude);

// Ogg Vorbis of interleaved 16-bit samples (one logical stream).
std::vector<uint8_t> ogg_image(int channels, int rate, std::span<const int16_t> samples,
                               float quality = 0.4f, int serial = 1);
// Every sample of an Ogg Vorbis image, decoded by libvorbisfile reading a memory file.
std::vector<int16_t> decode_ogg(std::span<const uint8_t> image);

} // namespace qelmar::test
