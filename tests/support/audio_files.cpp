/*
 * Builds sound files in memory for tests. `put16` and `put32` write little-endian integers, and
 * `wav_image` uses them to lay out a RIFF WAVE image from raw format fields. `pcm_wav` turns
 * interleaved 16-bit samples, such as those from `sine`, into 8- or 16-bit PCM data for
 * `wav_image`. `ogg_image` encodes samples through libvorbisenc into Ogg pages, and `decode_ogg`
 * reads them back through libvorbisfile from a memory-backed FILE.
 */
#include "support/audio_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

namespace qelmar::test {
namespace {

// Writes the low 16 bits, low byte first, and drops any higher bits: 0x12345 gives 45 23.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Writes the low half first, so 0x11223344 gives 44 33 22 11.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Copies exactly four characters and never reads a terminator, so `id` must have at least four.
void put_id(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}

// An Ogg page on disk is its header bytes followed directly by its body bytes.
void append_page(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> wav_image(uint16_t tag, int channels, int rate, int bits, int block_align,
                               std::span<const uint8_t> data, std::span<const uint8_t> extra) {
    // The fmt body is 16 bytes, or 18 plus `extra.size()` when `extra` is non-empty, because a
    // size field comes before the extra bytes.
    std::vector<uint8_t> fmt;
    put16(fmt, tag);
    put16(fmt, uint32_t(channels));
    put32(fmt, uint32_t(rate));
    // Byte rate is frames per second times bytes per frame: 44100 × 4 = 176400 for 16-bit stereo.
    put32(fmt, uint32_t(rate * block_align));
    put16(fmt, uint32_t(block_align));
    put16(fmt, uint32_t(bits));
    if (!extra.empty()) {
        put16(fmt, uint32_t(extra.size()));
        fmt.insert(fmt.end(), extra.begin(), extra.end());
    }
    std::vector<uint8_t> out;
    put_id(out, "RIFF");
    // The RIFF size covers "WAVE" (4), the fmt chunk header (8), its body plus a pad byte when
    // odd, the data chunk header (8) and the data. With 1 extra byte, fmt is 19 bytes plus 1 pad.
    put32(out, uint32_t(4 + 8 + fmt.size() + (fmt.size() & 1) + 8 + data.size()));
    put_id(out, "WAVE");
    put_id(out, "fmt ");
    put32(out, uint32_t(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    // Chunks start on even offsets, and the pad byte is not counted in the fmt chunk size.
    if (fmt.size() & 1) out.push_back(0);
    put_id(out, "data");
    put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> pcm_wav(int channels, int rate, int bits, std::span<const int16_t> samples) {
    std::vector<uint8_t> data;
    for (int16_t s : samples) {
        // 8-bit PCM is unsigned, so the top byte is offset by 128: -32768 gives 0 and 0 gives 128.
        if (bits == 8)
            data.push_back(uint8_t((s >> 8) + 128));
        else
            put16(data, uint16_t(s));
    }
    // Block align is bytes per frame: 2 channels × 16 / 8 = 4.
    return wav_image(1, channels, rate, bits, channels * bits / 8, data);
}

std::vector<int16_t> sine(int channels, int rate, double hz, int frames, double amplitude) {
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i) {
        // Frame `i` is at time i / rate, so 441 Hz at 44100 Hz repeats every 100 frames.
        auto s = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
        for (int c = 0; c < channels; ++c) out.push_back(s);
    }
    return out;
}

std::vector<uint8_t> ogg_image(int channels, int rate, std::span<const int16_t> samples,
                               float quality, int serial) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    std::vector<uint8_t> out;
    ogg_packet header, comments, codebooks;
    // The three header packets are flushed onto their own pages, so the audio packets start on a
    // fresh page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) append_page(out, page);

    // Only whole frames are encoded, so any trailing partial frame is ignored.
    size_t frames = samples.size() / size_t(channels);
    size_t done = 0;
    for (;;) {
        size_t n = std::min<size_t>(4096, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * size_t(channels) + size_t(c)] / 32768.0f;
        }
        // A final pass with `n` equal to 0 marks the end of the stream, so the blockout loop
        // drains the last blocks before the break.
        vorbis_analysis_wrote(&dsp, int(n));
        done += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) append_page(out, page);
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) append_page(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<int16_t> decode_ogg(std::span<const uint8_t> image) {
    std::vector<int16_t> out;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(image.data()), image.size(), "rb");
    if (!file) return out;
    OggVorbis_File vf;
    // When opening fails the file is still ours, so it is closed here.
    if (ov_open(file, &vf, nullptr, 0) != 0) {
        std::fclose(file);
        return out;
    }
    char buffer[4096];
    int section = 0;
    long n;
    // The arguments ask for little-endian, 2-byte, signed samples. A return of 0 ends the loop,
    // and negative returns are skipped while reading goes on.
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
        if (n < 0) continue;
        size_t at = out.size();
        // `n` bytes hold n / 2 samples.
        out.resize(at + size_t(n) / 2);
        std::memcpy(out.data() + at, buffer, size_t(n));
    }
    ov_clear(&vf); // closes the file
    return out;
}

} // namespace qelmar::test
