/*
 * Tests for the audio mixer and the devices built on it. The gain law turns hundredths of a
 * decibel into factors. The Mixer uses those factors to scale each buffer's frames before summing
 * them into interleaved 16-bit stereo, converting 8-bit and mono sources and resampling other
 * rates on the way. The headless device mixes only the frames its clock has reached into a sink,
 * the WAV sink stores what it receives as a file, and the SDL device feeds the same mixer to SDL's
 * audio callback. The helpers pcm, constant_buffer and mix build formats, looping buffers and
 * output spans for these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "common/byte_reader.h"
#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "platform/headless/headless_audio.h"
#include "platform/sdl/sdl_audio.h"
#include "support/process.h"

namespace qelmar::platform {
namespace {

// Block align is the number of bytes per frame, and the byte rate follows from it: 2 channels of
// 16 bits at 44100 give 4 and 176400.
AudioFormat pcm(int channels, int rate, int bits) {
    uint16_t align = uint16_t(channels * bits / 8);
    return {uint16_t(channels), uint32_t(rate), uint16_t(bits), align, uint32_t(rate) * align};
}

// A stereo 16-bit buffer holding one value per channel throughout.
std::unique_ptr<AudioBuffer> constant_buffer(Mixer& mixer, int16_t left, int16_t right,
                                             int rate = kMixRate) {
    // The buffer holds one second of frames at 4 bytes each; with looping play, any number of
    // mixed frames reads the same pair.
    auto buffer = mixer.create_buffer(pcm(2, rate, 16), uint32_t(rate) * 4);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < rate; ++i)
        for (int16_t s : {left, right}) {
            // Samples are little-endian: the low byte comes first, then the high byte of the
            // unsigned view.
            bytes.push_back(uint8_t(s));
            bytes.push_back(uint8_t(uint16_t(s) >> 8));
        }
    buffer->write(0, bytes);
    buffer->play(true);
    return buffer;
}

std::vector<int16_t> mix(Mixer& mixer, size_t frames) {
    // Output is interleaved stereo, with two samples per frame.
    std::vector<int16_t> out(frames * 2);
    mixer.mix(out);
    return out;
}

TEST(MixerLaws, GainsFollowHundredthsOfADecibel) {
    EXPECT_DOUBLE_EQ(volume_gain(0), 1.0);
    // Gain is 10 raised to the volume divided by 2000: -2000 gives 0.1 and -10000 gives 1e-5.
    EXPECT_NEAR(volume_gain(-2000), 0.1, 1e-12);
    EXPECT_NEAR(volume_gain(-10000), 1e-5, 1e-15);
    EXPECT_NEAR(volume_gain(-20000), 1e-5, 1e-15); // clamped
    // A negative pan lowers only the right side, by its amount: left 10^(-600/2000), right
    // 10^((-600-2000)/2000).
    ChannelGains left_side = channel_gains(-600, -2000);
    EXPECT_NEAR(left_side.left, std::pow(10.0, -0.3), 1e-12);
    EXPECT_NEAR(left_side.right, std::pow(10.0, -1.3), 1e-12);
    // A positive pan lowers only the left side: 10^(-4000/2000) = 0.01.
    ChannelGains right_side = channel_gains(0, 4000);
    EXPECT_NEAR(right_side.left, 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(right_side.right, 1.0);
}

TEST(Mixer, AppliesVolumeAndPanAndSaturatesTheSum) {
    struct Case {
        int32_t volume, pan;
        int16_t left, right;
    };
    for (Case c :
         {Case{0, 0, 10000, -10000}, Case{-1204, 0, 10000, -10000}, Case{0, -2000, 10000, -10000},
          Case{-600, 3000, -8000, 20000}, Case{-10000, 0, 32767, -32768}}) {
        Mixer mixer;
        auto buffer = constant_buffer(mixer, c.left, c.right);
        buffer->set_volume(c.volume);
        buffer->set_pan(c.pan);
        auto out = mix(mixer, 100);
        // The same law is applied to each side; out[198] and out[199] are the last of 100 frames,
        // checked to within 1 to allow for rounding.
        double left_gain = std::pow(10.0, (c.volume - std::max(c.pan, 0)) / 2000.0);
        double right_gain = std::pow(10.0, (c.volume + std::min(c.pan, 0)) / 2000.0);
        EXPECT_NEAR(out[198], c.left * left_gain, 1.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[199], c.right * right_gain, 1.0) << c.volume << " " << c.pan;
    }
    Mixer mixer;
    auto a = constant_buffer(mixer, 30000, -30000);
    auto b = constant_buffer(mixer, 30000, -30000);
    auto out = mix(mixer, 10);
    // Two buffers of 30000 add up to 60000, which saturates at the int16 limits instead of
    // wrapping.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

TEST(Mixer, ConvertsEightBitMonoAndStopsAtTheEndUnlessLooping) {
    Mixer mixer;
    auto buffer = mixer.create_buffer(pcm(1, kMixRate, 8), 4);
    buffer->write(0, std::vector<uint8_t>{128, 200, 0, 255});
    buffer->play(false);
    auto out = mix(mixer, 6);
    // Unsigned 8-bit samples centre on 128 and are scaled by 256, so 200 gives 72*256 and 0 gives
    // -128*256. The mono value goes to both sides, and the two frames past the end are silent.
    std::vector<int16_t> expected = {
        0, 0, 72 * 256, 72 * 256, -128 * 256, -128 * 256, 127 * 256, 127 * 256, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(buffer->playing());

    buffer->play(true);
    out = mix(mixer, 6); // starts again at the beginning and wraps
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[10], 72 * 256);
    // Six frames over a 4-frame buffer wrap once, so out[8] is sample 0, out[10] is sample 1, and
    // the cursor ends at byte 2 of the 1-byte frames.
    EXPECT_EQ(buffer->cursors().play, 2u);
}

TEST(Mixer, ResamplesByLinearInterpolationAndMovesTheCursorByTheSourceRate) {
    Mixer mixer;
    auto buffer = mixer.create_buffer(pcm(1, 22050, 16), 22050 * 2);
    std::vector<uint8_t> bytes;
    for (int16_t s : {0, 1000, 3000, -3000}) {
        bytes.push_back(uint8_t(s));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    buffer->write(0, bytes);
    buffer->play(true);
    auto out = mix(mixer, 6);
    std::vector<int16_t> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    // Reading 22050 Hz at 44100 steps half a source frame per output frame: 500 lies midway
    // between 0 and 1000, 2000 between 1000 and 3000, and the last 0 midway between 3000 and
    // -3000.
    EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 2000, 3000, 0}));
    // Six output frames move three source frames of 2 bytes each.
    EXPECT_EQ(buffer->cursors().play, 3u * 2);

    // At a set frequency: 44 100 frames a second read 66 150 frames of the buffer.
    buffer->set_frequency(33075);
    mix(mixer, kMixRate);
    // From frame 3, another 33075 frames wrap the 22050-frame buffer: 33078 mod 22050 = 11028
    // frames, or 22056 bytes.
    EXPECT_EQ(buffer->cursors().play, (3u + 33075u) % 22050u * 2);
}

TEST(Mixer, RefusesFormatsItCannotPlay) {
    Mixer mixer;
    // Each of these is refused: 24 bits, 6 channels, a 50 Hz rate, a block align of 3 for 4-byte
    // frames, and a 6-byte size of 1.5 frames. A size of 8 bytes, two whole frames, is accepted.
    EXPECT_FALSE(mixer.create_buffer(pcm(1, 44100, 24), 44100 * 3));
    EXPECT_FALSE(mixer.create_buffer(pcm(6, 44100, 16), 44100 * 12));
    EXPECT_FALSE(mixer.create_buffer(pcm(2, 50, 16), 200));
    AudioFormat odd = pcm(2, 44100, 16);
    odd.block_align = 3;
    EXPECT_FALSE(mixer.create_buffer(odd, 44100 * 3));
    EXPECT_FALSE(mixer.create_buffer(pcm(2, 44100, 16), 6)); // not whole frames
    EXPECT_TRUE(mixer.create_buffer(pcm(2, 44100, 16), 8));
}

TEST(HeadlessAudio, MixesTheFramesDueByTheClockIntoTheSink) {
    std::vector<int16_t> heard;
    // The device's clock starts at 1000 ms, so advancing to 1000 owes no frames.
    auto device = open_headless_audio(
        1000, [&](std::span<const int16_t> s) { heard.insert(heard.end(), s.begin(), s.end()); });
    auto buffer = device->create_buffer(pcm(2, kMixRate, 16), kMixRate * 4);
    buffer->write(0, std::vector<uint8_t>(kMixRate * 4, 1));
    buffer->play(true);
    device->advance_to(1000);
    EXPECT_TRUE(heard.empty());
    device->advance_to(1010); // frames 0..440
    // 10 ms at 44100 frames a second is 441 frames.
    EXPECT_EQ(heard.size(), 441u * 2);
    device->advance_to(2000);
    // By 2000 ms, one full second, 44100 frames, has been delivered in total.
    EXPECT_EQ(heard.size(), 44100u * 2);
    // Every byte of the buffer is 1, so each sample reads 0x0101 = 257.
    EXPECT_EQ(heard.back(), 257);
    device->advance_to(1500); // the past is not mixed again
    EXPECT_EQ(heard.size(), 44100u * 2);
}

TEST(WavFileSink, WritesAPlayableFileWithItsSizes) {
    test::TempFolder dir;
    std::string path = (dir / "capture.wav").string();
    {
        // The sink leaves scope before the file is read, and the test expects the header sizes to
        // be filled in by then.
        AudioSink sink = wav_file_sink(path);
        ASSERT_TRUE(sink);
        std::vector<int16_t> frames = {1, -1, 2, -2, 3, -3};
        sink(frames);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Three stereo frames of 16 bits make 12 data bytes after a 44-byte header; the RIFF size
    // counts everything after its first 8 bytes, 36 + 12.
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(load_le32(&bytes[4]), 36u + 12u);
    EXPECT_EQ(load_le16(&bytes[22]), 2u);     // channels
    EXPECT_EQ(load_le32(&bytes[24]), 44100u); // rate
    EXPECT_EQ(load_le16(&bytes[34]), 16u);    // bits
    EXPECT_EQ(load_le32(&bytes[40]), 12u);
    // Data starts at byte 44, so byte 46 is the right-hand sample of the first frame, -1.
    EXPECT_EQ(int16_t(load_le16(&bytes[46])), -1);
    // A file in a folder that does not exist gives an empty sink.
    EXPECT_FALSE(wav_file_sink((dir / "missing/capture.wav").string()));
}

} // namespace
} // namespace qelmar::platform

namespace qelmar::platform {
namespace {

// SDL's "disk" driver writes what the audio callback produces to a file (raw 16-bit stereo), as
// fast as it can with no delay.
TEST(SdlAudio, TheDiskDriverPlaysWhatTheMixerMixes) {
    test::TempFolder dir;
    std::string raw = (dir / "out.raw").string();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    std::string error;
    std::vector<int16_t> heard;
    std::mutex heard_lock;
    // The sink is called from SDL's audio thread, so heard is only touched under heard_lock.
    auto device = open_sdl_audio(error, [&](std::span<const int16_t> s) {
        std::lock_guard lock(heard_lock);
        heard.insert(heard.end(), s.begin(), s.end());
    });
    // The variables are set only around the opening and removed right after, so later tests in
    // this process do not see them.
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"})
        ::unsetenv(name);
    ASSERT_TRUE(device) << error;
    auto buffer = device->create_buffer(pcm(2, kMixRate, 16), kMixRate * 4);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kMixRate * 2; ++i) {
        bytes.push_back(0x10);
        bytes.push_back(0x27); // 10000
    }
    buffer->write(0, bytes);
    buffer->play(true);
    // Waits, for up to ten seconds, until 4096 frames of 4 bytes have been played.
    for (int waited = 0; waited < 10000 && buffer->cursors().play < 4096 * 4; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The buffer is released before the device that created it, and both are released before the
    // captured samples and the file are examined.
    buffer.reset();
    device.reset();
    std::lock_guard lock(heard_lock);
    EXPECT_NE(std::find(heard.begin(), heard.end(), int16_t(10000)), heard.end());
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GT(written.size(), 4096u);
}

} // namespace
} // namespace qelmar::platform
