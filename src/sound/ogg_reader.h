// Ogg Vorbis from a file image in memory, through libvorbisfile's callbacks.
#pragma once

#include <cstdint>
#include <span>

#include <vorbis/vorbisfile.h>

namespace qelmar::sound {

enum OggResult : int {
    kOggOpenFailed = -1030,
    kOggNotSeekable = -1040,
    kOggNotOneStream = -1045,
    kOggNoInformation = -1050,
};

class OggReader {
  public:
    OggReader() = default;
    ~OggReader() { close(); }
    OggReader(const OggReader&) = delete;
    OggReader& operator=(const OggReader&) = delete;

    // Opens a seekable stream of exactly one logical bitstream. Returns 0 or an OggResult. The
    // image must stay in place while the reader is open.
    int open(std::span<const uint8_t> image);
    void close();
    bool is_open() const { return open_; }

    int channels() const { return channels_; }
    long rate() const { return rate_; }
    // The length in milliseconds, truncated.
    int64_t length_ms();

    bool time_seek(double seconds) { return ov_time_seek(&file_, seconds) == 0; }
    bool pcm_seek(int64_t sample) { return ov_pcm_seek(&file_, sample) == 0; }
    int64_t pcm_tell() { return ov_pcm_tell(&file_); }
    // Decodes up to `out.size()` bytes of 16-bit little-endian samples: the count, 0 at the end
    // of the stream, or a negative library code.
    long read(std::span<uint8_t> out);

  private:
    struct Source {
        std::span<const uint8_t> image;
        int64_t position = 0;
    };
    static size_t read_callback(void* ptr, size_t size, size_t count, void* source);
    static int seek_callback(void* source, ogg_int64_t offset, int whence);
    static long tell_callback(void* source);

    OggVorbis_File file_{};
    Source source_;
    bool open_ = false;
    int channels_ = 0;
    long rate_ = 0;
};

} // namespace qelmar::sound
