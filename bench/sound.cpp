// Mixing 32 sounds for 10 s of audio through the whole sound system (passes, refills, mixer) on
// the virtual clock: Ogg Vorbis streams beside libvorbisfile decoding the same streams alone into
// plain buffers, and PCM sounds beside memcpy of the same data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/headless/headless_audio.h"
#include "resources/files.h"
#include "sound/sound_system.h"
#include "support/audio_files.h"

namespace {
using namespace qelmar;

constexpr int kSounds = 32;
// 10,000 ms of the virtual clock, which is 10 s of audio per iteration.
constexpr uint32_t kAudioMs = 10000;

// 10 s of a stereo chord at 44.1 kHz.
std::vector<int16_t> music() {
    auto a = test::sine(2, 44100, 220, 441000, 6000);
    auto b = test::sine(2, 44100, 277, 441000, 6000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t(a[i] + b[i]);
    return a;
}

// Function-local statics encode the image once, on first call, and later iterations share it.
const std::vector<uint8_t>& ogg_music() {
    static const std::vector<uint8_t> image = test::ogg_image(2, 44100, music());
    return image;
}
const std::vector<uint8_t>& pcm_music() {
    static const std::vector<uint8_t> image = test::pcm_wav(2, 44100, 16, music());
    return image;
}

// Starts 32 sounds of one file and plays them for 10 s of the clock; with `time_start` false only
// the playing is timed.
void play_sounds(benchmark::State& state, const std::vector<uint8_t>& image, uint8_t type,
                 bool time_start) {
    // With time_start false, starting the system and creating the 32 sounds fall outside the
    // timing.
    if (!time_start) state.PauseTiming();
    // The lock and the clock are passed by reference to the SoundSystem. They are declared before
    // it, so they are destroyed after it.
    std::mutex lock;
    auto clock = platform::make_virtual_clock();
    sound::SoundSystem system(lock, *clock);
    system.start(1, platform::open_headless_audio(0), sound::PassDriver::Clock);
    // Every name gets the same image and type. The lambda captures by reference, so image must
    // outlive the system.
    sound::FileSource source = [&](std::string_view name, sound::SoundFile& found) {
        found = {std::string(name), type, image};
        return 0;
    };
    for (int i = 0; i < kSounds; ++i) {
        sound::SoundArguments args;
        // The file name's extension follows the type passed in.
        args.file = type == resources::kTypeOgg ? "m.ogg" : "m.wav";
        args.play = 1;
        args.loop = 1; // each stream is decoded once, as by the reference
        // Names s0 to s31 make each call a separate sound object.
        system.sound(resolve_object_path("s" + std::to_string(i), "S0", false), args, source,
                     "SOUND");
    }
    if (!time_start) state.ResumeTiming();
    // The virtual clock is first moved forward 10 s. step_to then runs the passes, refills and
    // mixing up to start + 10,000 ms.
    uint32_t start = clock->now();
    clock->sleep(kAudioMs);
    system.step_to(start + kAudioMs);
    // For PCM, shutdown is also left out of the timing.
    if (!time_start) state.PauseTiming();
    system.shutdown();
    if (!time_start) state.ResumeTiming();
}

void BM_Mix32_qelmar(benchmark::State& state) {
    // Builds the Ogg image before the loop, so encoding is not timed in the first iteration.
    ogg_music();
    for (auto _ : state) play_sounds(state, ogg_music(), resources::kTypeOgg, true);
    // kIsRate divides by elapsed time, giving seconds of audio per second of run time. For
    // example, 10 s mixed in 0.5 s gives 20.
    state.counters["x_realtime"] = benchmark::Counter(
        kAudioMs / 1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix32_qelmar)->Name("BM_Mix32/qelmar")->Unit(benchmark::kMillisecond);

// The same streams decoded alone, from memory, into plain buffers.
void BM_Mix32_vorbis(benchmark::State& state) {
    const auto& image = ogg_music();
    // 441,000 frames × 4 bytes is 10 s of 16-bit stereo at 44.1 kHz.
    std::vector<char> out(441000 * 4);
    struct Memory {
        const std::vector<uint8_t>* image;
        size_t position = 0;
    };
    ov_callbacks callbacks{
        [](void* ptr, size_t size, size_t count, void* source) -> size_t {
            auto& m = *static_cast<Memory*>(source);
            // Copies no more than the bytes left and returns whole items of size bytes.
            size_t n = std::min(size * count, m.image->size() - m.position);
            std::memcpy(ptr, m.image->data() + m.position, n);
            m.position += n;
            return n / size;
        },
        [](void* source, ogg_int64_t offset, int whence) -> int {
            auto& m = *static_cast<Memory*>(source);
            size_t base = whence == SEEK_CUR   ? m.position
                          : whence == SEEK_END ? m.image->size()
                                               : 0;
            // A position past the end is clamped to the image's size.
            m.position = std::min(size_t(int64_t(base) + offset), m.image->size());
            return 0;
        },
        nullptr, [](void* source) -> long { return long(static_cast<Memory*>(source)->position); }};
    for (auto _ : state) {
        for (int i = 0; i < kSounds; ++i) {
            Memory memory{&image};
            OggVorbis_File file;
            // Each sound gets a fresh Memory at position 0, so each decodes the stream from its
            // start.
            ov_open_callbacks(&memory, &file, nullptr, 0, callbacks);
            size_t at = 0;
            int section = 0;
            long n;
            // ov_read is asked for little-endian, 16-bit, signed samples in reads of at most 4,096
            // bytes. The loop stops when the buffer is full or ov_read returns 0 or less.
            while (at < out.size() && (n = ov_read(&file, out.data() + at,
                                                   int(std::min<size_t>(4096, out.size() - at)), 0,
                                                   2, 1, &section)) > 0)
                at += size_t(n);
            benchmark::DoNotOptimize(out.data());
            ov_clear(&file);
        }
    }
}
BENCHMARK(BM_Mix32_vorbis)->Name("BM_Mix32/vorbis")->Unit(benchmark::kMillisecond);

void BM_MixPcm32_qelmar(benchmark::State& state) {
    pcm_music();
    // time_start is false here, so setup and shutdown are untimed and only the mixing is measured.
    for (auto _ : state) play_sounds(state, pcm_music(), resources::kTypeWav, false);
    state.counters["x_realtime"] = benchmark::Counter(
        kAudioMs / 1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixPcm32_qelmar)->Name("BM_MixPcm32/qelmar")->Unit(benchmark::kMillisecond);

// Copying the same PCM data once per sound.
void BM_MixPcm32_memcpy(benchmark::State& state) {
    const auto& image = pcm_music();
    std::vector<uint8_t> out(image.size());
    for (auto _ : state) {
        for (int i = 0; i < kSounds; ++i) {
            // One copy per sound matches the 32 streams that are mixed.
            std::memcpy(out.data(), image.data(), image.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_MixPcm32_memcpy)->Name("BM_MixPcm32/memcpy")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
