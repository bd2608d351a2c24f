/*
 * Checks buffer formats, computes the mixer's gains and captures the mix to a WAV file.
 * `channel_gains` combines the volume and pan gains from `volume_gain`. `wav_file_sink` holds its
 * `WavFile` through a shared pointer, so every copy of the sink appends to one file. The header is
 * rewritten with the real sizes when the last copy goes.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/byte_writer.h"

namespace qelmar::platform {

bool playable(const AudioFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) &&
           f.block_align == f.channels * f.bits / 8 && f.rate >= kFrequencyMin &&
           f.rate <= kFrequencyMax && f.bytes_per_second == f.rate * f.block_align;
}

double volume_gain(int32_t hundredths_db) {
    // Example: -2000 gives 10^-1 = 0.1, anything above 0 gives 1, and -10000 gives 10^-5.
    return std::pow(10.0, std::clamp(hundredths_db, kVolumeMin, 0) / 2000.0);
}

ChannelGains channel_gains(int32_t volume, int32_t pan) {
    pan = std::clamp(pan, kPanLeft, kPanRight);
    // Example: pan 3000 scales the left channel by about 0.0316 and leaves the right one at the
    // volume gain.
    return {volume_gain(volume) * volume_gain(pan > 0 ? -pan : 0),
            volume_gain(volume) * volume_gain(pan < 0 ? pan : 0)};
}

namespace {

// Writes the header with placeholder sizes first and fills them in when closed.
class WavFile {
  public:
    explicit WavFile(std::FILE* file) : file_(file) { write_header(); }
    ~WavFile() {
        // Rewinding and rewriting the header fills in the sizes that were placeholders while
        // writing.
        std::fseek(file_, 0, SEEK_SET);
        write_header();
        std::fclose(file_);
    }
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    void append(std::span<const int16_t> samples) {
        // Little-endian samples, as the machine stores them.
        std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file_);
        // The total is capped so that 36 plus the data size still fits the RIFF size field.
        data_bytes_ = std::min<uint64_t>(data_bytes_ + samples.size() * 2, 0xFFFFFFFFu - 36);
    }

  private:
    void write_header() {
        ByteWriter w;
        w.text("RIFF");
        w.u32(uint32_t(36 + data_bytes_));
        w.text("WAVEfmt ");
        w.u32(16);
        w.u16(1); // PCM
        w.u16(2);
        w.u32(kMixRate);
        // Bytes per second: 44100 frames times 4 bytes per stereo 16-bit frame, 176 400.
        w.u32(kMixRate * 4);
        w.u16(4);
        w.u16(16);
        w.text("data");
        w.u32(uint32_t(data_bytes_));
        std::fwrite(w.data().data(), 1, w.data().size(), file_);
    }

    std::FILE* file_;
    uint64_t data_bytes_ = 0;
};

} // namespace

AudioSink wav_file_sink(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    auto file = std::make_shared<WavFile>(f);
    return [file](std::span<const int16_t> samples) { file->append(samples); };
}

} // namespace qelmar::platform
