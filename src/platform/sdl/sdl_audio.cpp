// The SDL audio device: SDL's audio thread pulls each block of the output from the mixer.
#include <SDL.h>

#include "platform/audio_mixer.h"
#include "platform/sdl/sdl_audio.h"

namespace qelmar::platform {
namespace {

// Open starts playback; from then on SDL's audio thread calls fill for each block, which mixes the
// buffers create_buffer has handed out and passes the same samples to the sink.
class SdlAudio final : public AudioDevice {
  public:
    explicit SdlAudio(AudioSink sink) : sink_(std::move(sink)) {}
    // The device is closed before the subsystem is quit, and each step is undone only if open got
    // that far, as device_ and initialised_ record.
    ~SdlAudio() override {
        if (device_) SDL_CloseAudioDevice(device_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = [](void* self, Uint8* stream, int length) {
            // SDL gives the block's length in bytes; with 16-bit samples, length / 2 counts
            // samples over both channels: 1024 frames × 2 channels × 2 bytes = 4096 bytes, giving
            // 2048 samples.
            static_cast<SdlAudio*>(self)->fill(reinterpret_cast<int16_t*>(stream), length / 2);
        };
        // SDL keeps this pointer for its callback, so the object must outlive the device, which
        // the destructor closes.
        want.userdata = this;
        // SDL converts when the device wants another format.
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            error = SDL_GetError();
            return false;
        }
        // The device opens paused; unpausing starts the callbacks.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format, uint32_t size) override {
        return mixer_.create_buffer(format, size);
    }
    void advance_to(uint32_t) override {}

  private:
    void fill(int16_t* samples, int count) {
        std::span<int16_t> out(samples, size_t(count));
        mixer_.mix(out);
        if (sink_) sink_(out);
    }

    Mixer mixer_;
    AudioSink sink_;
    bool initialised_ = false;
    SDL_AudioDeviceID device_ = 0;
};

} // namespace

std::unique_ptr<AudioDevice> open_sdl_audio(std::string& error, AudioSink sink) {
    auto device = std::make_unique<SdlAudio>(std::move(sink));
    if (!device->open(error)) return nullptr;
    return device;
}

} // namespace qelmar::platform
