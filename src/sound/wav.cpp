/*
 * Parses WAVE images and converts the encodings the stream does not play directly (IMA ADPCM,
 * Microsoft ADPCM, A-law and µ-law) into 16-bit little-endian PCM. `parse_wav` walks the chunks
 * for the first fmt and data chunks, clamping sizes to the image. `convert_to_pcm` checks the
 * format for its tag, sizes the output, then runs a per-block or per-byte decoder that writes
 * samples through `put16` at a shared running offset, and finally fills the 16-bit output format.
 * Only mono and stereo are accepted, which the two-entry channel arrays of the decoders rely on.
 */
#include "sound/wav.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <cstring>

#include "common/byte_reader.h"

namespace qelmar::sound {
namespace {

// False when fewer than four bytes remain at `at`.
bool is_id(std::span<const uint8_t> bytes, size_t at, const char* id) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, id, 4) == 0;
}

WaveFormat read_format(std::span<const uint8_t> chunk) {
    WaveFormat f;
    // The chunk size is kept so `parse_wav` can reject a PCM fmt chunk too short to hold its
    // fields.
    f.chunk_size = chunk.size();
    ByteReader r(chunk);
    f.tag = r.u16();
    f.channels = r.u16();
    f.rate = r.u32();
    f.bytes_per_second = r.u32();
    f.block_align = r.u16();
    f.bits = r.u16();
    if (chunk.size() >= 18) {
        size_t extra_size = load_le16(chunk.data() + 16);
        // The extra-size field at offset 16 is clamped to what the chunk holds: a 20-byte chunk
        // declaring 32 extra bytes yields 2.
        f.extra = chunk.subspan(18, std::min(extra_size, chunk.size() - 18));
    }
    return f;
}

// Clamps to the 16-bit range and advances `at` by 2; the caller must have sized `out` already.
void put16(std::vector<uint8_t>& out, size_t& at, int32_t sample) {
    store_le16(out.data() + at, uint16_t(int16_t(std::clamp(sample, -32768, 32767))));
    at += 2;
}

// ---- IMA ADPCM ----

constexpr std::array<int16_t, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int8_t, 16> kImaIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                   -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int32_t sample = 0;
    int index = 0;
    // The difference sums step/8 with step/4, step/2 and step for nibble bits 0 to 2; bit 3 gives
    // the sign. At index 0 (step 7) nibble 5 gives 0 + 1 + 7 = 8, then the index moves by 4.
    int32_t decode(int nibble) {
        int32_t step = kImaSteps[size_t(index)];
        int32_t diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        sample = std::clamp(nibble & 8 ? sample - diff : sample + diff, -32768, 32767);
        // Clamping to 0..88 keeps the index inside the 89-entry step table.
        index = std::clamp(index + kImaIndexSteps[size_t(nibble)], 0, 88);
        return sample;
    }
};

// A block: per channel a 4-byte header (first sample, step index), then groups of 4 bytes
// (8 samples, low nibble first) for each channel in turn.
size_t ima_samples_per_block(const WaveFormat& f) {
    // Each channel's header gives one sample and every data byte two: a 1024-byte stereo block
    // holds (1024 - 8) × 2 / 2 + 1 = 1017 per channel.
    return (size_t(f.block_align) - 4 * f.channels) * 2 / f.channels + 1;
}

void decode_ima_block(const uint8_t* block, const WaveFormat& f, std::vector<uint8_t>& out,
                      size_t& at) {
    const size_t channels = f.channels;
    std::array<ImaChannel, 2> state;
    for (size_t c = 0; c < channels; ++c) {
        state[c].sample = int16_t(load_le16(block + 4 * c));
        // A header index above 88 is clamped so a damaged block cannot read past the step table.
        state[c].index = std::min<int>(block[4 * c + 2], 88);
    }
    for (size_t c = 0; c < channels; ++c) put16(out, at, state[c].sample);
    const uint8_t* data = block + 4 * channels;
    // A 1024-byte stereo block has 1016 / 8 = 127 groups; 127 × 8 plus the header sample gives the
    // 1017 of `ima_samples_per_block`.
    size_t groups = (f.block_align - 4 * channels) / (4 * channels);
    std::array<int32_t, 2 * 8> frame{};
    for (size_t g = 0; g < groups; ++g) {
        for (size_t c = 0; c < channels; ++c) {
            for (size_t i = 0; i < 8; ++i) {
                uint8_t byte = data[(g * channels + c) * 4 + i / 2];
                // Samples are gathered by position, then written below in frame order so the
                // output interleaves the channels.
                frame[i * 2 + c] = state[c].decode(i % 2 ? byte >> 4 : byte & 15);
            }
        }
        for (size_t i = 0; i < 8; ++i)
            for (size_t c = 0; c < channels; ++c) put16(out, at, frame[i * 2 + c]);
    }
}

// ---- Microsoft ADPCM ----

constexpr std::array<int32_t, 16> kMsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                                   768, 614, 512, 409, 307, 230, 230, 230};
// The step's cap: times the largest adaptation factor it still fits in 32 bits.
constexpr int32_t kMaxMsDelta = INT32_MAX / 768;

struct MsCoefficients {
    std::vector<std::array<int32_t, 2>> pairs;
};

// The coefficient pairs follow the samples-per-block and count fields of the extra bytes.
bool read_ms_coefficients(const WaveFormat& f, MsCoefficients& out) {
    // A count of 0 or above 256 is rejected, and `ok` is checked again after the pairs are read.
    ByteReader r(f.extra);
    r.u16(); // samples per block
    size_t count = r.u16();
    if (!r.ok() || count == 0 || count > 256) return false;
    for (size_t i = 0; i < count; ++i) {
        int32_t c1 = r.i16(), c2 = r.i16();
        out.pairs.push_back({c1, c2});
    }
    return r.ok();
}

size_t ms_samples_per_block(const WaveFormat& f) {
    // Seven header bytes per channel and two header samples: a 512-byte mono block holds (512 - 7)
    // × 2 + 2 = 1012.
    return (size_t(f.block_align) - 7 * f.channels) * 2 / f.channels + 2;
}

// A block: per channel a predictor index, then per channel the delta, the first sample and the
// second sample (16 bits each), then nibbles (high first) alternating between the channels.
void decode_ms_block(const uint8_t* block, const WaveFormat& f, const MsCoefficients& coefs,
                     std::vector<uint8_t>& out, size_t& at) {
    const size_t channels = f.channels;
    struct Channel {
        int32_t c1, c2, delta, s1, s2;
    };
    std::array<Channel, 2> ch{};
    for (size_t c = 0; c < channels; ++c) {
        // A predictor index past the table uses the last pair.
        const auto& pair = coefs.pairs[std::min<size_t>(block[c], coefs.pairs.size() - 1)];
        ch[c].c1 = pair[0];
        ch[c].c2 = pair[1];
        ch[c].delta = int16_t(load_le16(block + channels + 2 * c));
        ch[c].s1 = int16_t(load_le16(block + 3 * channels + 2 * c));
        ch[c].s2 = int16_t(load_le16(block + 5 * channels + 2 * c));
    }
    // The header's second sample is the older one, so it is written first; the loop below treats
    // `s2` as the older and `s1` as the newer.
    for (size_t c = 0; c < channels; ++c) put16(out, at, ch[c].s2);
    for (size_t c = 0; c < channels; ++c) put16(out, at, ch[c].s1);
    size_t nibbles = (f.block_align - 7 * channels) * 2;
    const uint8_t* data = block + 7 * channels;
    for (size_t n = 0; n < nibbles; ++n) {
        Channel& s = ch[n % channels];
        // With one channel each byte gives two samples, high nibble first; with two, the high
        // nibble belongs to the first channel and the low to the second.
        int nibble = n % 2 ? data[n / 2] & 15 : data[n / 2] >> 4;
        int32_t signed_nibble = nibble >= 8 ? nibble - 16 : nibble;
        // Rounded down, as the reference codec does; two extreme coefficients and samples
        // exceed 32 bits.
        int64_t predicted = (int64_t(s.s1) * s.c1 + int64_t(s.s2) * s.c2) >> 8;
        int32_t sample = int32_t(std::clamp<int64_t>(predicted + int64_t(signed_nibble) * s.delta,
                                                     -32768, 32767));
        put16(out, at, sample);
        s.s2 = s.s1;
        s.s1 = sample;
        // A damaged block can triple the step without end; a sound one stays far below the cap.
        s.delta = std::clamp((kMsAdaptation[size_t(nibble)] * s.delta) >> 8, 16, kMaxMsDelta);
    }
}

// ---- G.711 ----

int32_t alaw_sample(uint8_t byte) {
    // Byte 0xD5 becomes 0x80: exponent 0 and mantissa 0 give 8, and the set top bit makes it +8.
    byte ^= 0x55;
    int32_t exponent = (byte >> 4) & 7;
    int32_t mantissa = byte & 15;
    int32_t magnitude =
        exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return byte & 0x80 ? magnitude : -magnitude;
}

int32_t mulaw_sample(uint8_t byte) {
    // Byte 0xFF becomes 0: exponent 0 and mantissa 0 give 0x84 - 0x84 = 0.
    byte = uint8_t(~byte);
    int32_t exponent = (byte >> 4) & 7;
    int32_t magnitude = ((((byte & 15) << 3) + 0x84) << exponent) - 0x84;
    return byte & 0x80 ? -magnitude : magnitude;
}

} // namespace

int parse_wav(std::span<const uint8_t> image, WavImage& out) {
    // A RIFF tag at 0, at least 12 bytes and a WAVE tag at 8 are required before any chunk is
    // read.
    if (!is_id(image, 0, "RIFF") || image.size() < 12) return kWavNoRiff;
    if (!is_id(image, 8, "WAVE")) return kWavNotWave;
    bool have_format = false, have_data = false;
    size_t at = 12;
    while (at + 8 <= image.size() && !(have_format && have_data)) {
        uint32_t declared = load_le32(image.data() + at + 4);
        size_t body = at + 8;
        // A declared size larger than what remains is cut to the image; the walk then stops, since
        // nothing can follow such a chunk.
        size_t size = std::min<size_t>(declared, image.size() - body);
        // Only the first fmt and first data chunks count; later duplicates are skipped.
        if (is_id(image, at, "fmt ") && !have_format) {
            out.format = read_format(image.subspan(body, size));
            have_format = true;
        } else if (is_id(image, at, "data") && !have_data) {
            out.data_offset = body;
            out.data_size = size;
            have_data = true;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
        if (size < declared) break;
    }
    if (!have_format) return kWavNoFormat;
    if (!have_data) return kWavNoData;
    // Only PCM is checked for length here; other tags are checked by `convert_to_pcm`.
    if (out.format.tag == kTagPcm && out.format.chunk_size < 14) return kWavPcmChunksMissing;
    return 0;
}

int convert_to_pcm(std::span<const uint8_t> image, const WavImage& wav, std::vector<uint8_t>& pcm,
                   platform::AudioFormat& format) {
    const WaveFormat& f = wav.format;
    // The decoders keep state for at most two channels, so anything else is refused here.
    if (f.channels < 1 || f.channels > 2 || f.rate == 0) return kWavNoPcmForm;
    const uint8_t* data = image.data() + wav.data_offset;
    size_t samples = 0; // per channel
    size_t blocks = 0, per_block = 0;
    MsCoefficients coefs;
    switch (f.tag) {
    case kTagImaAdpcm:
        // The block must be larger than its headers and its data must be whole 4-byte groups for
        // each channel.
        if (f.bits != 4 || f.block_align <= 4 * f.channels ||
            (f.block_align - 4 * f.channels) % (4 * f.channels) != 0)
            return kWavNoPcmForm;
        per_block = ima_samples_per_block(f);
        break;
    case kTagMsAdpcm:
        if (f.bits != 4 || f.block_align < 7 * f.channels || !read_ms_coefficients(f, coefs))
            return kWavNoPcmForm;
        per_block = ms_samples_per_block(f);
        break;
    case kTagALaw:
    case kTagMuLaw:
        if (f.bits != 8) return kWavNoPcmForm;
        // One byte per sample; with two channels a trailing odd byte is dropped.
        samples = wav.data_size / f.channels;
        break;
    default:
        return kWavNoPcmForm;
    }
    if (per_block != 0) {
        // Only whole blocks are converted.
        blocks = wav.data_size / f.block_align;
        samples = blocks * per_block;
    }
    // The limit is checked by division so that samples × 2 × channels cannot overflow.
    if (samples > kMaxConvertedBytes / (2 * f.channels)) return kWavOutputTooLarge;
    pcm.assign(samples * 2 * f.channels, 0);
    size_t at = 0;
    if (f.tag == kTagImaAdpcm) {
        for (size_t b = 0; b < blocks; ++b) decode_ima_block(data + b * f.block_align, f, pcm, at);
    } else if (f.tag == kTagMsAdpcm) {
        for (size_t b = 0; b < blocks; ++b)
            decode_ms_block(data + b * f.block_align, f, coefs, pcm, at);
    } else {
        for (size_t i = 0; i < samples * f.channels; ++i)
            put16(pcm, at, f.tag == kTagALaw ? alaw_sample(data[i]) : mulaw_sample(data[i]));
    }
    format.channels = f.channels;
    format.rate = f.rate;
    format.bits = 16;
    format.block_align = uint16_t(2 * f.channels);
    // 22050 Hz mono gives 44100 bytes per second.
    format.bytes_per_second = f.rate * format.block_align;
    return 0;
}

} // namespace qelmar::sound
