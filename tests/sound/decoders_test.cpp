/*
 * Tests the WAV chunk parser, the conversion of ADPCM and other encodings to 16-bit PCM, and
 * SoundStream, which decodes an image into a buffer on a headless audio device. parse_wav must
 * succeed first: convert_to_pcm takes both the image and the WavImage that parse_wav filled in.
 * StreamTest opens each stream with its end at the whole length. It then calls first_fill and
 * refill_check the way a player would, and reads the buffer back to check which bytes each call
 * wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/byte_reader.h"
#include "platform/audio.h"
#include "platform/headless/headless_audio.h"
#include "sound/stream.h"
#include "sound/wav.h"
#include "support/audio_files.h"
#include "support/process.h"

namespace qelmar::sound {
namespace {

// Reads the whole file as raw bytes, in binary mode so nothing is translated.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads little-endian 16-bit samples. An odd last byte is dropped by the division.
std::vector<int16_t> samples_of(std::span<const uint8_t> bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(load_le16(&bytes[2 * i]));
    return out;
}

// wav_image builds an 8-bit mono PCM image with a 3-byte data chunk. Each case then overwrites or
// cuts a copy of it, so exactly one chunk is broken.
TEST(WavReader, WalksTheChunksAndNamesWhatIsMissing) {
    std::vector<uint8_t> data = {1, 2, 3};
    auto good = test::wav_image(1, 1, 8000, 8, 1, data);
    WavImage wav;
    ASSERT_EQ(parse_wav(good, wav), 0);
    EXPECT_EQ(wav.format.rate, 8000u);
    EXPECT_EQ(wav.data_size, 3u);
    EXPECT_EQ(good[wav.data_offset], 1);

    // Works on a copy, so `good` stays intact for the other cases.
    auto changed = [&](size_t at, std::string_view bytes) {
        auto image = good;
        std::copy(bytes.begin(), bytes.end(), image.begin() + long(at));
        return image;
    };
    // fmt at 12, its size at 16, data at 36
    struct Case {
        std::vector<uint8_t> image;
        int result;
    };
    std::vector<Case> cases = {
        {changed(0, "RIFX"), kWavNoRiff},
        {{good.begin(), good.begin() + 8}, kWavNoRiff},
        {changed(8, "WAVF"), kWavNotWave},
        {changed(12, "fmtx"), kWavNoFormat},
        {changed(36, "datx"), kWavNoData},
        {{good.begin(), good.begin() + 36}, kWavNoData},
        // A PCM format chunk of 12 bytes (its data chunk follows at once).
        {test::wav_image(1, 1, 8000, 8, 1, data), 0},
    };
    // The last case is changed after the list is built. Its format chunk size becomes 12, and
    // bytes 32-35 are removed so the data chunk starts straight after. In a PCM format chunk those
    // are the block-align and bits-per-sample fields, so the parser must report them as missing
    // rather than read the data header in their place.
    auto& short_format = cases.back().image;
    store_le32(&short_format[16], 12);
    short_format.erase(short_format.begin() + 32, short_format.begin() + 36);
    cases.back().result = kWavPcmChunksMissing;
    for (const Case& c : cases) {
        WavImage w;
        EXPECT_EQ(parse_wav(c.image, w), c.result);
    }

    // Unknown chunks are skipped (odd sizes padded); a data chunk is cut at the end of the image.
    std::vector<uint8_t> padded(good.begin(), good.begin() + 36);
    // A 3-byte LIST chunk plus one pad byte: the parser must skip 4 bytes, not 3, to find the data
    // chunk.
    for (char c : std::string_view("LIST\x03\0\0\0abc\0", 12)) padded.push_back(uint8_t(c));
    // The data chunk claims 255 bytes, but only the 2 that follow exist, so data_size is cut to 2.
    for (char c : std::string_view("data\xFF\0\0\0", 8)) padded.push_back(uint8_t(c));
    padded.insert(padded.end(), {9, 8});
    ASSERT_EQ(parse_wav(padded, wav), 0);
    EXPECT_EQ(wav.data_size, 2u);
    EXPECT_EQ(padded[wav.data_offset], 9);
}

// After the 4-byte block header (sample 0, step index 0), each byte holds two nibbles. 4 bytes
// give 8 samples, plus the header sample, for 9. The extra field {9, 0} gives those 9 samples per
// block.
TEST(WavConversion, ImaAdpcmStepsByTheTables) {
    // One mono block: first sample 0, step index 0, then nibbles 7 (the largest rise).
    std::vector<uint8_t> block = {0, 0, 0, 0, 0x77, 0x77, 0x77, 0x77};
    std::vector<uint8_t> extra = {9, 0};
    auto image = test::wav_image(kTagImaAdpcm, 1, 8000, 4, 8, block, extra);
    WavImage wav;
    ASSERT_EQ(parse_wav(image, wav), 0);
    std::vector<uint8_t> pcm;
    platform::AudioFormat format;
    ASSERT_EQ(convert_to_pcm(image, wav, pcm, format), 0);
    EXPECT_EQ(format.bits, 16);
    EXPECT_EQ(format.block_align, 2);
    auto s = samples_of(pcm);
    ASSERT_EQ(s.size(), 9u);
    // step 7: 0+1+3+7 = 11; index 8, step 16: 2+4+8+16 = 30; index 16, step 34: 4+8+17+34 = 63;
    // index 24, step 73: 9+18+36+73 = 136.
    EXPECT_EQ(s[0], 0);
    // The samples add up the rises in the comment above: 11, 11 + 30 = 41, 41 + 63 = 104, 104 +
    // 136 = 240. Each nibble 7 moves the step index up by 8.
    EXPECT_EQ(s[1], 11);
    EXPECT_EQ(s[2], 41);
    EXPECT_EQ(s[3], 104);
    EXPECT_EQ(s[4], 240);

    // An unknown format tag still parses, since parse_wav only walks the chunks. The conversion
    // then refuses it.
    auto unknown = test::wav_image(0x55, 2, 44100, 0, 1, block);
    ASSERT_EQ(parse_wav(unknown, wav), 0);
    EXPECT_EQ(convert_to_pcm(unknown, wav, pcm, format), kWavNoPcmForm);
}

// A block is one byte of predictor index, a 16-bit delta and two 16-bit samples, followed by
// nibbles. The extra field holds a 0 word, the count of 2 coefficient pairs, and the pairs
// themselves.
TEST(WavConversion, MsAdpcmStaysInRangeOnExtremeBlocks) {
    // Coefficient pairs: 0 = (256, 0), the previous sample; 1 = (-32768, -32768).
    const std::vector<uint8_t> extra = {0, 0, 2, 0, 0, 1, 0, 0, 0, 0x80, 0, 0x80};
    struct Case {
        std::vector<uint8_t> block; // predictor, delta, first sample, second sample, nibbles
        std::vector<int16_t> samples;
    };
    // Nibbles 7 from the largest step: every sample is the ceiling, while the step triples at
    // each nibble (it would pass 32 bits after a dozen).
    Case rising{{0, 0xFF, 0x7F, 0, 0, 0, 0}, {0, 0}};
    // 16 bytes of nibble pairs give 32 samples after the two header samples.
    rising.block.resize(7 + 16, 0x77);
    rising.samples.resize(2 + 32, 32767);
    // The lowest samples times the lowest coefficients: (2^30 + 2^30) >> 8 = 2^23, clamped; then
    // (32767 × -32768 + 2^30) >> 8 = 32768 >> 8 = 128.
    Case extreme{{1, 16, 0, 0, 0x80, 0, 0x80, 0x00}, {-32768, -32768, 32767, 128}};
    for (const Case& c : {rising, extreme}) {
        // The block size is passed as the block alignment, so each case is a single block.
        auto image = test::wav_image(kTagMsAdpcm, 1, 8000, 4, int(c.block.size()), c.block, extra);
        WavImage wav;
        ASSERT_EQ(parse_wav(image, wav), 0);
        std::vector<uint8_t> pcm;
        platform::AudioFormat format;
        ASSERT_EQ(convert_to_pcm(image, wav, pcm, format), 0);
        EXPECT_EQ(samples_of(pcm), c.samples);
    }
}

// sox encodes a sine in each format and decodes it again: our decoding must agree with its own.
TEST(WavConversion, AgreesWithSoxForEveryEncoding) {
    // Only runs where sox is installed at this path.
    const std::string sox = "/usr/bin/sox";
    if (!std::filesystem::exists(sox)) GTEST_SKIP() << "sox is not installed";
    test::TempFolder dir;
    for (int channels : {1, 2}) {
        // The same source is encoded in each format, first in mono and then in stereo.
        auto source =
            test::pcm_wav(channels, 22050, 16, test::sine(channels, 22050, 440, 9000, 12000));
        test::write_bytes(dir / "source.wav", source);
        for (std::string encoding : {"ima-adpcm", "ms-adpcm", "a-law", "u-law"}) {
            auto encoded = dir / "encoded.wav", decoded = dir / "decoded.wav";
            // sox encodes the file, then decodes its own output to signed 16-bit. That decoded
            // file is the reference.
            ASSERT_EQ(test::run_process(
                          {sox, (dir / "source.wav").string(), "-e", encoding, encoded.string()})
                          .exit_status,
                      0);
            ASSERT_EQ(test::run_process({sox, encoded.string(), "-e", "signed-integer", "-b", "16",
                                         decoded.string()})
                          .exit_status,
                      0);
            auto image = read_file(encoded), reference = read_file(decoded);
            WavImage wav, ref;
            ASSERT_EQ(parse_wav(image, wav), 0) << encoding;
            ASSERT_EQ(parse_wav(reference, ref), 0) << encoding;
            std::vector<uint8_t> pcm;
            platform::AudioFormat format;
            ASSERT_EQ(convert_to_pcm(image, wav, pcm, format), 0) << encoding;
            EXPECT_EQ(format.channels, channels);
            EXPECT_EQ(format.rate, 22050u);
            auto ours = samples_of(pcm);
            // The reference samples are the data chunk of sox's decoded file.
            auto theirs = samples_of({reference.data() + ref.data_offset, ref.data_size});
            // Whole blocks only: at most one block short of what sox decodes.
            ASSERT_LE(theirs.size() - std::min(theirs.size(), ours.size()), size_t(4096))
                << encoding;
            size_t n = std::min(ours.size(), theirs.size());
            int worst = 0;
            // The samples are promoted to int before subtracting, so the difference cannot
            // overflow. A difference of 1 is allowed.
            for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
            EXPECT_LE(worst, 1) << encoding << " " << channels;
        }
    }
}

// Each test gets a fresh headless device, opened with 0.
class StreamTest : public testing::Test {
  protected:
    std::unique_ptr<platform::AudioDevice> device = platform::open_headless_audio(0);

    // Opens the stream and sets its end to the whole length, so nothing stops before the data runs
    // out.
    SoundStream open(std::vector<uint8_t> image, DecoderKind kind = DecoderKind::Wav) {
        SoundStream s;
        s.image = std::move(image);
        s.decoder = kind;
        EXPECT_EQ(s.open(*device), 0);
        s.end = s.total_length;
        return s;
    }
    // Reads the device buffer from offset 0, including halves not written yet.
    static std::vector<uint8_t> contents(const SoundStream& s) {
        std::vector<uint8_t> out(s.buffer->size());
        s.buffer->read(0, out);
        return out;
    }
};

// Two seconds of a stereo 16-bit ramp. The buffer holds one second: 44100 × 4 = 176400 bytes, with
// halves of 88200. first_fill writes only the first half (44100 samples). Samples past 32767 wrap
// in both the ramp and the comparison.
TEST_F(StreamTest, OneSecondBufferRefilledHalfByHalf) {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 44100 * 2 * 2; ++i) ramp.push_back(int16_t(i));
    SoundStream s = open(test::pcm_wav(2, 44100, 16, ramp));
    EXPECT_EQ(s.buffer->size(), 176400u);
    EXPECT_EQ(s.total_length, 2000);
    ASSERT_EQ(s.first_fill(0), 0);
    auto bytes = contents(s);
    EXPECT_EQ(samples_of({bytes.data(), 88200}),
              std::vector<int16_t>(ramp.begin(), ramp.begin() + 44100));
    EXPECT_EQ(bytes[88200], 0);     // the second half is not written yet
    ASSERT_EQ(s.refill_check(), 0); // the play cursor is in the first half: the second is due
    EXPECT_EQ(samples_of(contents(s))[44100], int16_t(44100));
    EXPECT_EQ(s.half_playing, 2);
    ASSERT_EQ(s.refill_check(), 0); // nothing more until the cursor moves on
    EXPECT_EQ(s.half_playing, 2);
}

// One second of sound, so a seek to 5000 ms goes to 990 ms. 990 × 176400 / 1000 = 174636 bytes, as
// both the read position and seek_bytes.
TEST_F(StreamTest, SeeksPastTheEndGoTenMillisecondsBeforeIt) {
    SoundStream s = open(test::pcm_wav(2, 44100, 16, std::vector<int16_t>(44100 * 2)));
    ASSERT_EQ(s.seek(5000), 0);
    EXPECT_EQ(s.read_position, 990 * 176400 / 1000);
    EXPECT_EQ(s.seek_bytes, 990 * 176400 / 1000);
}

// Mono 8-bit at 22050 Hz takes 22050 bytes a second, so -500 ms is 11025 bytes of silence. That
// fills exactly the first half of the one-second buffer. 8-bit silence is 128, and the 16-bit
// value 100 × 256 is stored as 228.
TEST_F(StreamTest, NegativeStartIsSilenceOfTheFormat) {
    SoundStream s = open(test::pcm_wav(1, 22050, 8, std::vector<int16_t>(22050, 100 * 256)));
    ASSERT_EQ(s.seek(-500), 0);
    EXPECT_EQ(s.pending_silence, 11025);
    EXPECT_EQ(s.seek_bytes, -11025);
    ASSERT_EQ(s.first_fill(-500), 0); // the first half: all silence
    ASSERT_EQ(s.refill_check(), 0);
    auto bytes = contents(s);
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[11024], 128);
    EXPECT_EQ(bytes[11025], 228);
}

// 4410 samples are 100 ms. The half holds 22050 mono 16-bit samples, so three passes fill 13230
// and the rest must be 0.
TEST_F(StreamTest, TheLastOfSeveralPassesIsFollowedBySilence) {
    // 100 ms of a ramp, three passes: 300 ms of data, then silence up to the end of the half.
    std::vector<int16_t> data(4410);
    for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t(i + 1);
    SoundStream s = open(test::pcm_wav(1, 44100, 16, data));
    s.loops_remaining = 3;
    ASSERT_EQ(s.first_fill(0), 0);
    auto got = samples_of(contents(s));
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(got[size_t(pass) * 4410 + i], data[i]) << pass << " " << i;
    for (size_t i = 3 * 4410; i < 22050; ++i) ASSERT_EQ(got[i], 0) << i;
    EXPECT_EQ(s.loops_remaining, 1);
    EXPECT_EQ(s.pass_end, 100);
}

// With the end at 0, the half of the 8000-byte buffer (4000 bytes) holds only 8-bit silence, and
// the fill returns.
TEST_F(StreamTest, AnEndBeforeAnyDataNeitherHangsNorPlaysData) {
    SoundStream s = open(test::pcm_wav(1, 8000, 8, std::vector<int16_t>(8000, 100 * 256)));
    s.end = 0;
    ASSERT_EQ(s.first_fill(0), 0);
    auto bytes = contents(s);
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[3999], 128);
}

// An 11025-byte buffer has odd halves. After both fills, the last byte (11024) must hold data (50
// + 128 = 178), not be left unwritten.
TEST_F(StreamTest, OddSizedBuffersAreFilledToTheLastByte) {
    SoundStream s = open(test::pcm_wav(1, 11025, 8, std::vector<int16_t>(11025 * 2, 50 * 256)));
    ASSERT_EQ(s.first_fill(0), 0);
    ASSERT_EQ(s.refill_check(), 0);
    EXPECT_EQ(contents(s)[11024], 178);
}

// For Vorbis the stream reports 16-bit samples. After a seek to 500 ms, read_position is 11025,
// the frame count at 22050 Hz, where a 16-bit WAV stream would count bytes.
TEST_F(StreamTest, OggVorbisOpensOnlyOneSeekableStream) {
    auto samples = test::sine(1, 22050, 300, 22050, 10000);
    auto image = test::ogg_image(1, 22050, samples);
    SoundStream s = open(image, DecoderKind::OggVorbis);
    EXPECT_EQ(s.source, SourceKind::OggVorbis);
    EXPECT_EQ(s.format.bits, 16);
    EXPECT_EQ(s.format.block_align, 2);
    EXPECT_EQ(s.total_length, 1000);
    ASSERT_EQ(s.seek(500), 0);
    EXPECT_EQ(s.read_position, 11025);

    // A second logical stream is appended after the first, so the image no longer holds one
    // stream.
    auto chained = image;
    auto second = test::ogg_image(1, 22050, samples, 0.4f, 2);
    chained.insert(chained.end(), second.begin(), second.end());
    struct Case {
        std::vector<uint8_t> image;
        int result;
    };
    // Each failing open must leave no buffer behind.
    for (const Case& c : {Case{chained, kOggNotOneStream}, Case{{1, 2, 3, 4}, kOggOpenFailed},
                          Case{{image.begin(), image.begin() + 100}, kOggOpenFailed}}) {
        SoundStream bad;
        bad.image = c.image;
        bad.decoder = DecoderKind::OggVorbis;
        EXPECT_EQ(bad.open(*device), c.result);
        EXPECT_FALSE(bad.buffer);
    }
}

// 4044 bytes are a 44-byte header plus 4000 bytes: 500 ms of 8-bit mono at 8000 Hz, all 128.
TEST_F(StreamTest, TheSilentSoundIsHalfASecondOfTheMiddleValue) {
    auto image = silent_wav_image();
    ASSERT_EQ(image.size(), 4044u);
    SoundStream s = open(image);
    EXPECT_EQ(s.total_length, 500);
    EXPECT_EQ(s.format.rate, 8000u);
    EXPECT_EQ(image.back(), 128);
}

} // namespace
} // namespace qelmar::sound
