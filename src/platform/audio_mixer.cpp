/*
 * Mixes the playing buffers into interleaved 16-bit stereo. Each MixerVoice keeps its bytes in a
 * ring of 16-bit storage. It registers itself in the shared Mixer::State when built and removes
 * itself when destroyed, both under the state's mutex, which also guards every voice's fields.
 * Mixer::mix locks that mutex, zeroes a 32-bit sum, has each voice add its next frames through
 * mix_into, and saturates the sum into the output. A voice plays frame for frame when its step is
 * exactly one frame and its position has no fraction, and interpolates otherwise.
 */
#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace qelmar::platform {
namespace {

// Play positions and steps are frames in 32.32 fixed point.
constexpr uint64_t kUnitStep = uint64_t(1) << 32;

// Gains in 16.16 fixed point; a product is rounded back to a sample.
constexpr int32_t kUnityGain = 65536;
int32_t fixed_gain(double gain) {
    // Rounds to the nearest step: 0.5 gives 32768 and 1.0 gives kUnityGain.
    return int32_t(std::lround(gain * 65536.0));
}
int32_t apply_gain(int32_t sample, int32_t gain) {
    // Adding 0x8000 before the shift rounds to nearest: sample 1001 at gain 32768 gives (32800768
    // + 32768) >> 16 = 501.
    return (sample * gain + 0x8000) >> 16;
}

// The ring is stored as 16-bit samples; 8-bit data is read byte by byte from the same storage.
template <int Bits> int32_t sample_at(const int16_t* data, size_t index) {
    // The index counts bytes for 8-bit data and 16-bit samples otherwise. Unsigned 8-bit samples
    // centre on 128, so subtracting 128 and scaling by 256 maps byte 0 to -32768 and byte 255 to
    // 32512.
    if constexpr (Bits == 8)
        return (int32_t(reinterpret_cast<const uint8_t*>(data)[index]) - 128) * 256;
    else
        return data[index];
}

// Adds `count` frames from frame `first` on, one gain per channel. (The pointers never overlap,
// which lets the compiler use vector instructions.)
template <int Bits, int Channels, bool Unity>
void add_frames(const int16_t* __restrict data, size_t first, size_t count, int32_t gain_left,
                int32_t gain_right, int32_t* __restrict sum) {
    for (size_t i = 0; i < count; ++i) {
        size_t at = (first + i) * Channels;
        int32_t left = sample_at<Bits>(data, at);
        // A mono frame feeds the same sample to both sides of the sum, which holds two entries per
        // frame.
        int32_t right = Channels == 2 ? sample_at<Bits>(data, at + 1) : left;
        sum[2 * i] += Unity ? left : apply_gain(left, gain_left);
        sum[2 * i + 1] += Unity ? right : apply_gain(right, gain_right);
    }
}

} // namespace

class MixerVoice;

struct Mixer::State {
    std::mutex mutex;
    std::vector<MixerVoice*> voices;
    std::vector<int32_t> sum;
};

class MixerVoice final : public AudioBuffer {
  public:
    // The ring starts filled with bytes of 128 for 8-bit data, the unsigned silence level, and
    // (size + 1) / 2 elements leave room for an odd byte count. Registration comes last, under the
    // lock, so a mix never sees a voice whose step and gains are unset.
    MixerVoice(std::shared_ptr<Mixer::State> mixer, const AudioFormat& format, uint32_t size)
        : mixer_(std::move(mixer)), format_(format), size_(size),
          data_((size + 1) / 2, format.bits == 8 ? int16_t(0x8080) : int16_t(0)),
          frames_(size / format.block_align) {
        set_frequency_locked(format.rate);
        update_gains();
        std::lock_guard lock(mixer_->mutex);
        mixer_->voices.push_back(this);
    }
    ~MixerVoice() override {
        std::lock_guard lock(mixer_->mutex);
        // Removing the pointer under the lock lets a mix in progress finish first, and later mixes
        // no longer reach the voice. The shared_ptr keeps the state alive if the Mixer went first.
        std::erase(mixer_->voices, this);
    }

    uint32_t size() const override { return size_; }

    void write(uint32_t offset, std::span<const uint8_t> bytes) override {
        std::lock_guard lock(mixer_->mutex);
        auto* ring = reinterpret_cast<uint8_t*>(data_.data());
        // Offsets wrap at the buffer size, and a span longer than the ring keeps wrapping: with
        // size 8, offset 14 and 5 bytes, 2 bytes land at 6 and 3 at 0.
        size_t at = offset % size_;
        while (!bytes.empty()) {
            size_t n = std::min<size_t>(bytes.size(), size_ - at);
            std::memcpy(ring + at, bytes.data(), n);
            bytes = bytes.subspan(n);
            at = 0;
        }
    }
    void read(uint32_t offset, std::span<uint8_t> out) const override {
        std::lock_guard lock(mixer_->mutex);
        const auto* ring = reinterpret_cast<const uint8_t*>(data_.data());
        // Reads wrap exactly as write does.
        size_t at = offset % size_;
        while (!out.empty()) {
            size_t n = std::min<size_t>(out.size(), size_ - at);
            std::memcpy(out.data(), ring + at, n);
            out = out.subspan(n);
            at = 0;
        }
    }

    void play(bool looping) override {
        std::lock_guard lock(mixer_->mutex);
        playing_ = true;
        looping_ = looping;
    }
    void stop() override {
        std::lock_guard lock(mixer_->mutex);
        playing_ = false;
    }
    bool playing() const override {
        std::lock_guard lock(mixer_->mutex);
        return playing_;
    }
    AudioCursors cursors() const override {
        std::lock_guard lock(mixer_->mutex);
        // The modulo keeps the whole frame inside the ring, because a finished one-shot voice can
        // rest at frames_; multiplying by block_align turns it into bytes. The write cursor is
        // reported equal to the play cursor.
        uint32_t play = uint32_t(position_ >> 32) % frames_ * format_.block_align;
        return {play, play};
    }

    void set_volume(int32_t hundredths_db) override {
        std::lock_guard lock(mixer_->mutex);
        // Volume is attenuation only: anything above 0 is clamped to full volume.
        volume_ = std::clamp(hundredths_db, kVolumeMin, 0);
        update_gains();
    }
    void set_pan(int32_t hundredths_db) override {
        std::lock_guard lock(mixer_->mutex);
        pan_ = std::clamp(hundredths_db, kPanLeft, kPanRight);
        update_gains();
    }
    void set_frequency(uint32_t hz) override {
        std::lock_guard lock(mixer_->mutex);
        set_frequency_locked(hz);
    }

    // Adds `count` frames to `sum` (interleaved stereo). Called with the mixer locked.
    void mix_into(int32_t* sum, size_t count) {
        // A stopped voice adds nothing, and its position stays where it was.
        if (!playing_) return;
        bool stereo = format_.channels == 2;
        if (format_.bits == 8)
            stereo ? mix<8, 2>(sum, count) : mix<8, 1>(sum, count);
        else
            stereo ? mix<16, 2>(sum, count) : mix<16, 1>(sum, count);
    }

  private:
    void set_frequency_locked(uint32_t hz) {
        hz = std::clamp(hz, kFrequencyMin, kFrequencyMax);
        // The step is hz / kMixRate frames per output frame in 32.32: at a mix rate of 44100,
        // 22050 Hz gives 2^31, half a frame.
        step_ = (uint64_t(hz) << 32) / kMixRate;
        // A step within rounding of one frame plays the data as it stands.
        if (hz == kMixRate) step_ = kUnitStep;
    }
    void update_gains() {
        ChannelGains g = channel_gains(volume_, pan_);
        gain_left_ = fixed_gain(g.left);
        gain_right_ = fixed_gain(g.right);
    }

    template <int Bits, int Channels> void mix(int32_t* sum, size_t count) {
        // The fast path needs an exact unit step and a whole-frame position. Once a rate change
        // leaves a fraction, the voice keeps interpolating even at the mix rate.
        if (step_ == kUnitStep && uint32_t(position_) == 0)
            mix_unit<Bits, Channels>(sum, count);
        else
            mix_resampled<Bits, Channels>(sum, count);
    }

    // The data at the output rate: frame for frame, in runs up to the end of the ring.
    template <int Bits, int Channels> void mix_unit(int32_t* sum, size_t count) {
        uint32_t frame = uint32_t(position_ >> 32);
        while (count > 0) {
            // A one-shot voice stops at the end of the ring. If it ends exactly when count runs
            // out, it stays playing with its position at frames_, and the next call stops it
            // before adding anything.
            if (frame >= frames_) {
                if (!looping_) {
                    playing_ = false;
                    break;
                }
                frame = 0;
            }
            // Runs stop at the ring's end so add_frames reads contiguous frames; a looping voice
            // wraps to frame 0 between runs.
            size_t run = std::min<size_t>(count, frames_ - frame);
            // Full volume in the centre, the most common case, needs no multiplication.
            if (gain_left_ == kUnityGain && gain_right_ == kUnityGain)
                add_frames<Bits, Channels, true>(data_.data(), frame, run, 0, 0, sum);
            else
                add_frames<Bits, Channels, false>(data_.data(), frame, run, gain_left_, gain_right_,
                                                  sum);
            sum += 2 * run;
            count -= run;
            frame += uint32_t(run);
        }
        // The unit path leaves no fraction, so the next call takes it again unless the step
        // changes.
        position_ = uint64_t(frame) << 32;
    }

    // Any other rate: linear interpolation between neighbouring frames (the ring wraps when the
    // buffer loops).
    template <int Bits, int Channels> void mix_resampled(int32_t* sum, size_t count) {
        const int16_t* data = data_.data();
        const uint64_t end = uint64_t(frames_) << 32;
        uint64_t pos = position_;
        for (size_t i = 0; i < count; ++i) {
            // Subtracting end once wraps a looping position back into the ring.
            if (pos >= end) {
                if (!looping_) {
                    playing_ = false;
                    break;
                }
                pos -= end;
            }
            uint32_t frame = uint32_t(pos >> 32);
            // At the last frame, a looping voice blends towards frame 0, while a one-shot voice
            // pairs the frame with itself and so holds its last sample.
            uint32_t next = frame + 1 < frames_ ? frame + 1 : (looping_ ? 0 : frame);
            // The top 16 bits of the 32-bit fraction weight the two frames: position 3.5 gives
            // fraction 32768, and samples 100 and 200 blend to 100 + (100 * 32768 >> 16) = 150.
            int64_t fraction = int64_t((pos >> 16) & 0xFFFF);
            auto at = [&](uint32_t f, int channel) {
                return sample_at<Bits>(data, size_t(f) * Channels + size_t(channel));
            };
            auto lerp = [&](int channel) {
                int32_t a = at(frame, channel), b = at(next, channel);
                return a + int32_t(((b - a) * fraction) >> 16);
            };
            int32_t left = lerp(0);
            int32_t right = Channels == 2 ? lerp(1) : left;
            sum[2 * i] += apply_gain(left, gain_left_);
            sum[2 * i + 1] += apply_gain(right, gain_right_);
            pos += step_;
        }
        // A looping position that ran past the end is wrapped now. A one-shot position is kept at
        // or past the end, so the next call stops the voice at once.
        position_ = pos >= end && looping_ ? pos - end : pos;
    }

    std::shared_ptr<Mixer::State> mixer_;
    AudioFormat format_;
    uint32_t size_;
    std::vector<int16_t> data_;
    uint32_t frames_;
    bool playing_ = false, looping_ = false;
    // position_ is the play point and step_ the advance per output frame, both counted in frames
    // in 32.32.
    uint64_t position_ = 0, step_ = kUnitStep;
    int32_t volume_ = 0, pan_ = 0;
    int32_t gain_left_ = kUnityGain, gain_right_ = kUnityGain;
};

Mixer::Mixer() : state_(std::make_shared<State>()) {}
Mixer::~Mixer() = default;

std::unique_ptr<AudioBuffer> Mixer::create_buffer(const AudioFormat& format, uint32_t size) {
    // Only formats that playable accepts, with a nonzero size made of whole frames, get a buffer;
    // anything else gets nullptr.
    if (!playable(format) || size == 0 || size % format.block_align != 0) return nullptr;
    return std::make_unique<MixerVoice>(state_, format, size);
}

void Mixer::mix(std::span<int16_t> out) {
    // An odd last element of out is left untouched.
    size_t frames = out.size() / 2;
    std::lock_guard lock(state_->mutex);
    auto& sum = state_->sum;
    // The sum lives in the state so its capacity is reused between calls. Its 32-bit entries let
    // several voices add up before saturation.
    sum.assign(frames * 2, 0);
    for (MixerVoice* voice : state_->voices) voice->mix_into(sum.data(), frames);
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = int16_t(std::clamp(sum[i], int32_t(INT16_MIN), int32_t(INT16_MAX)));
}

} // namespace qelmar::platform
