// The headless audio device: the mix follows the engine clock instead of a sound card, so that with
// the virtual clock every run hears (and captures) the same samples.
#include <algorithm>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/headless/headless_audio.h"

namespace qelmar::platform {
namespace {

class HeadlessAudio final : public AudioDevice {
  public:
    HeadlessAudio(uint32_t origin_ms, AudioSink sink)
        : origin_(origin_ms), sink_(std::move(sink)) {}

    std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format, uint32_t size) override {
        return mixer_.create_buffer(format, size);
    }

    void advance_to(uint32_t now_ms) override {
        uint64_t due = uint64_t(uint32_t(now_ms - origin_)) * kMixRate / 1000;
        while (mixed_ < due) {
            size_t frames = size_t(std::min<uint64_t>(due - mixed_, kChunkFrames));
            chunk_.resize(frames * 2);
            mixer_.mix(chunk_);
            if (sink_) sink_(chunk_);
            mixed_ += frames;
        }
    }

  private:
    static constexpr uint64_t kChunkFrames = 4096;
    Mixer mixer_;
    uint32_t origin_;
    AudioSink sink_;
    uint64_t mixed_ = 0;
    std::vector<int16_t> chunk_;
};

} // namespace

std::unique_ptr<AudioDevice> open_headless_audio(uint32_t origin_ms, AudioSink sink) {
    return std::make_unique<HeadlessAudio>(origin_ms, std::move(sink));
}

} // namespace qelmar::platform
