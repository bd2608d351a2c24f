/*
 * Lets libvorbisfile decode an Ogg Vorbis file image held in memory. Source holds the span and a
 * read position, and the three static callbacks read, seek and tell against it. open passes these
 * callbacks to ov_open_callbacks with no close callback, because the reader does not own the
 * image. Once the library accepts the stream, open_ is set, so close calls ov_clear even when one
 * of open's later checks fails. read then decodes 16-bit signed little-endian PCM.
 */
#include "sound/ogg_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qelmar::sound {

size_t OggReader::read_callback(void* ptr, size_t size, size_t count, void* source) {
    auto& s = *static_cast<Source*>(source);
    // A zero item size, or a position outside the image, reports end of data rather than dividing
    // by zero or reading out of bounds.
    if (size == 0 || s.position < 0 || s.position >= int64_t(s.image.size())) return 0;
    size_t n = std::min(size * count, s.image.size() - size_t(s.position));
    std::memcpy(ptr, s.image.data() + s.position, n);
    s.position += int64_t(n);
    // The library is told the count of whole items copied, not the count of bytes.
    return n / size;
}

// A position outside the image is kept; reads there find nothing.
int OggReader::seek_callback(void* source, ogg_int64_t offset, int whence) {
    auto& s = *static_cast<Source*>(source);
    int64_t base = whence == SEEK_CUR   ? s.position
                   : whence == SEEK_END ? int64_t(s.image.size())
                                        : 0;
    // The new position is not checked, and the seek always reports success.
    s.position = base + offset;
    return 0;
}

long OggReader::tell_callback(void* source) {
    return long(static_cast<Source*>(source)->position);
}

int OggReader::open(std::span<const uint8_t> image) {
    close();
    source_ = {image, 0};
    ov_callbacks callbacks{read_callback, seek_callback, nullptr, tell_callback};
    if (ov_open_callbacks(&source_, &file_, nullptr, 0, callbacks) != 0) return kOggOpenFailed;
    // open_ is set as soon as the library holds the stream, so the checks below may fail and still
    // leave close with something to clear.
    open_ = true;
    if (!ov_seekable(&file_)) return kOggNotSeekable;
    if (ov_streams(&file_) != 1) return kOggNotOneStream;
    vorbis_info* info = ov_info(&file_, -1);
    if (!info) return kOggNoInformation;
    channels_ = info->channels;
    rate_ = info->rate;
    return 0;
}

void OggReader::close() {
    if (open_) ov_clear(&file_);
    open_ = false;
}

int64_t OggReader::length_ms() {
    double ms = ov_time_total(&file_, -1) * 1000.0;
    // A negative library error or NaN fails the test and reads as length 0.
    if (!(ms > 0)) return 0;
    // The length is capped at INT32_MAX milliseconds so that it fits the 32-bit fields that use
    // it.
    return ms < double(std::numeric_limits<int32_t>::max()) ? int64_t(ms)
                                                            : std::numeric_limits<int32_t>::max();
}

long OggReader::read(std::span<uint8_t> out) {
    int stream = 0;
    // The request is capped at 1 MiB, which also keeps it within int. The arguments ask for
    // little-endian order, 2 bytes per sample and signed samples.
    int length = int(std::min<size_t>(out.size(), 1 << 20));
    return ov_read(&file_, reinterpret_cast<char*>(out.data()), length, 0, 2, 1, &stream);
}

} // namespace qelmar::sound
