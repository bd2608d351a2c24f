// Sound output: secondary buffers that a software mixer plays into one 44 100 Hz 16-bit stereo
// stream. Devices: sdl/sdl_audio.h (the SDL audio callback pulls the mix) and
// headless/headless_audio.h (the mix follows the engine clock and may be captured).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace qelmar::platform {

constexpr int kMixRate = 44100;

// Volume and pan limits, in hundredths of a decibel.
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kPanLeft = -10000, kPanRight = 10000;
// The frequencies a buffer can be set to.
constexpr uint32_t kFrequencyMin = 100, kFrequencyMax = 200000;

// The PCM format of a buffer.
struct AudioFormat {
    uint16_t channels = 0;
    uint32_t rate = 0; // samples per second
    uint16_t bits = 0; // per sample
    uint16_t block_align = 0;
    uint32_t bytes_per_second = 0;
};

// A buffer is playable when it holds 8- or 16-bit PCM in one or two channels, its fields agree and
// its rate lies within the frequency limits.
bool playable(const AudioFormat& format);

struct AudioCursors {
    uint32_t play = 0;  // the byte the mixer reads next
    uint32_t write = 0; // from here on the buffer may be written
};

// A ring of PCM bytes that the mixer plays at its own volume, pan and frequency.
class AudioBuffer {
  public:
    virtual ~AudioBuffer() = default;
    virtual uint32_t size() const = 0;
    // Copies bytes in at `offset`, continuing at the start of the ring when they pass its end.
    virtual void write(uint32_t offset, std::span<const uint8_t> bytes) = 0;
    // Copies bytes out from `offset` (wrapping like `write`).
    virtual void read(uint32_t offset, std::span<uint8_t> out) const = 0;
    virtual void play(bool looping) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    virtual AudioCursors cursors() const = 0;
    // -10000 (silence) .. 0 (full); other values are clamped.
    virtual void set_volume(int32_t hundredths_db) = 0;
    // -10000 (left only) .. 10000 (right only).
    virtual void set_pan(int32_t hundredths_db) = 0;
    // Samples per second to play at; clamped to the frequency limits.
    virtual void set_frequency(uint32_t hz) = 0;
};

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // A buffer of `size` bytes (whole sample frames), silent and stopped; nullptr when the format
    // is not playable or the size is not a positive number of frames.
    virtual std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format,
                                                       uint32_t size) = 0;
    // Brings the output up to the engine clock `now_ms`. A device that plays in real time ignores
    // it; the headless device mixes every frame due by then.
    virtual void advance_to(uint32_t now_ms) = 0;
};

// Receives the mixed stream, interleaved left and right.
using AudioSink = std::function<void(std::span<const int16_t> frames)>;

// The mixer laws: a volume in hundredths of a decibel is the gain 10^(volume / 2000); a pan p
// attenuates the right channel by -p when p < 0 and the left one by p when p > 0.
double volume_gain(int32_t hundredths_db);
struct ChannelGains {
    double left = 1, right = 1;
};
ChannelGains channel_gains(int32_t volume, int32_t pan);

// A sink that writes a 44 100 Hz 16-bit stereo WAV file, its header completed when the last copy
// of the sink goes; an empty sink when the file cannot be created.
AudioSink wav_file_sink(const std::string& path);

} // namespace qelmar::platform
