/*
 * Streams one sound into a platform buffer. `open` takes the Ogg or WAV path to set the format,
 * length and PCM range, then creates a buffer sized to `bytes_per_second` and a staging area.
 * `first_fill` seeks and fills the first half. `refill_check`, called repeatedly, watches the
 * device's write cursor and refills the half playback has left, so the halves alternate. `refill`
 * copies data piece by piece up to the end position, puts silence before it for negative seeks,
 * and jumps back to the loop start when a pass ends; bytes staged past a half carry into the next
 * refill.
 */
#include "sound/stream.h"

#include <algorithm>
#include <cstring>

#include "common/byte_writer.h"
#include "sound/wav.h"

namespace qelmar::sound {

// Builds a WAVE image by hand: a 16-byte PCM fmt chunk (one channel, 8000 Hz, 8 bits), then a
// 4000-byte data chunk filled with 128, the byte `silence_byte` uses for 8-bit sound. The RIFF
// size 4036 counts "WAVE" (4), the fmt chunk with its header (24) and the data chunk with its
// header (4008).
std::vector<uint8_t> silent_wav_image() {
    ByteWriter w;
    w.text("RIFF");
    w.u32(4036);
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(kTagPcm);
    w.u16(1);
    w.u32(8000);
    w.u32(8000);
    w.u16(1);
    w.u16(8);
    w.text("data");
    w.u32(4000);
    w.data().insert(w.data().end(), 4000, 128);
    return std::move(w.data());
}

int SoundStream::open(platform::AudioDevice& device) {
    // Releasing first means a reopen never keeps the old buffer or decoder alive; the image stays.
    release();
    if (image.empty()) return kStreamNoImage;
    int result = decoder == DecoderKind::OggVorbis ? open_ogg() : open_wav();
    if (result != 0) return result;
    buffer = device.create_buffer(format, format.bytes_per_second);
    if (!buffer) return kStreamBufferFailed;
    // One half plus one piece, because `refill` may overshoot a half by less than `kPieceBytes`
    // before carrying the excess; a buffer of 8000 bytes gives 4000 + 4096 = 8096.
    staging.assign(buffer->size() - buffer->size() / 2 + kPieceBytes, 0);
    return 0;
}

int SoundStream::open_wav() {
    // After a compressed WAV is converted, `image` holds raw PCM, so a reopen skips parsing and
    // keeps the format and range found the first time.
    if (!converted) {
        WavImage wav;
        if (int result = parse_wav(image, wav); result != 0) return result;
        const WaveFormat& f = wav.format;
        if (f.tag == kTagPcm) {
            // Bytes per second is derived as rate × block_align rather than read from the header:
            // 44100 Hz stereo 16-bit (block_align 4) gives 176400.
            format = {f.channels, f.rate, f.bits, f.block_align, f.rate * f.block_align};
            pcm_offset = wav.data_offset;
            pcm_size = wav.data_size;
            source = SourceKind::PcmWav;
        } else {
            std::vector<uint8_t> pcm;
            if (int result = convert_to_pcm(image, wav, pcm, format); result != 0) return result;
            image = std::move(pcm);
            converted = true;
            pcm_offset = 0;
            pcm_size = image.size();
            source = SourceKind::ConvertedWav;
        }
    }
    has_format = true;
    double frame_rate = double(format.block_align) * format.rate;
    // Milliseconds are PCM bytes over bytes per second, times 1000: 352800 bytes at 176400 per
    // second give 2000. A zero rate or block_align gives length 0 instead of a division by zero.
    total_length = frame_rate > 0 ? int64_t(double(pcm_size) / frame_rate * 1000) : 0;
    return 0;
}

int SoundStream::open_ogg() {
    auto reader = std::make_unique<OggReader>();
    if (int result = reader->open(image); result != 0) return result;
    uint64_t channels = uint64_t(reader->channels()), rate = uint64_t(reader->rate());
    // Decoded Ogg data is always 16-bit, so a frame is two bytes per channel; each field is
    // clamped to its type's range so large header values cannot wrap.
    uint64_t per_second = rate * channels * 2;
    format = {uint16_t(std::min<uint64_t>(channels, 0xFFFF)),
              uint32_t(std::min<uint64_t>(rate, 0xFFFFFFFF)), 16,
              uint16_t(std::min<uint64_t>(channels * 2, 0xFFFF)),
              uint32_t(std::min<uint64_t>(per_second, 0xFFFFFFFF))};
    has_format = true;
    total_length = reader->length_ms();
    source = SourceKind::OggVorbis;
    // The reader is kept only after a successful open, so a failed open leaves `ogg` empty.
    ogg = std::move(reader);
    return 0;
}

// Only playback state is cleared; the format, positions and loop settings stay.
void SoundStream::release() {
    buffer.reset();
    ogg.reset();
    staging = {};
    carried = 0;
    pending_silence = 0;
    last_play_cursor = 0;
}

void SoundStream::unload() {
    release();
    image = {};
    // Clearing `converted` makes the next open parse the new image again.
    converted = false;
    pcm_offset = pcm_size = 0;
}

int SoundStream::seek(int64_t ms) {
    // The byte position comes from the clamped time; -500 ms at 176400 bytes per second gives
    // -88200.
    seek_bytes = seekable(ms) * int64_t(bytes_per_second()) / 1000;
    return move_decoder(ms);
}

int SoundStream::move_decoder(int64_t ms) {
    const int64_t per_second = bytes_per_second();
    const int64_t align = std::max<int64_t>(format.block_align, 1);
    int64_t p = seekable(ms);
    // A negative position becomes leading silence rounded down to whole frames: -250 ms at 176400
    // gives 44100 bytes, a multiple of 4.
    pending_silence = p < 0 ? -p * per_second / 1000 / align * align : 0;
    p = std::max<int64_t>(p, 0);
    if (decoder == DecoderKind::OggVorbis) {
        if (!ogg) return kStreamOggSeekFailed;
        if (!ogg->time_seek(double(p) / 1000.0)) return kStreamOggSeekFailed;
        read_position = ogg->pcm_tell();
    } else {
        // WAV positions are byte offsets clamped to the last whole frame, so reading never starts
        // past the data; 1500 ms at 176400 gives 264600.
        int64_t last = std::max<int64_t>(int64_t(pcm_size) - align, 0);
        read_position = std::min(p * per_second / 1000 / align * align, last);
    }
    return 0;
}

int SoundStream::first_fill(int64_t ms) {
    if (int result = seek(ms); result != 0) return result;
    // The first half is filled now; `refill_check` fills the second once the write cursor is back
    // in the first. `carried` is reset so leftovers from earlier playback are not written.
    half_playing = 1;
    write_offset = 0;
    carried = 0;
    return refill();
}

int SoundStream::refill_check() {
    // `half_playing` records which half is waiting to be left: with 1, a write cursor in the first
    // half means the second half is filled and it becomes 2; with 2, a cursor in the second half
    // fills the first. Calls between crossings do nothing.
    if (!buffer) return 0;
    uint32_t half = buffer->size() / 2;
    uint32_t write_cursor = buffer->cursors().write;
    if (half_playing == 1 && write_cursor < half) {
        write_offset = half;
        half_playing = 2;
        return refill();
    }
    if (half_playing == 2 && write_cursor >= half) {
        write_offset = 0;
        half_playing = 1;
        return refill();
    }
    return 0;
}

int64_t SoundStream::byte_position() const {
    // Ogg positions count samples; times `block_align` they become bytes of decoded output,
    // comparable with `end` × bytes per second.
    return decoder == DecoderKind::OggVorbis ? read_position * format.block_align : read_position;
}

long SoundStream::take_piece(uint8_t* out, size_t length) {
    if (decoder != DecoderKind::OggVorbis) {
        // WAV data is copied straight from the image, bounded by the PCM left, and 0 is returned
        // at the end of the data.
        size_t available = pcm_size - size_t(std::min<int64_t>(read_position, int64_t(pcm_size)));
        size_t n = std::min(length, available);
        if (n == 0) return 0;
        std::memcpy(out, image.data() + pcm_offset + size_t(read_position), n);
        read_position += int64_t(n);
        return long(n);
    }
    if (!ogg) return 0;
    // The reader is moved only when its position differs from `read_position`; after
    // `move_decoder` they match. Negative returns are result codes that `refill` passes up.
    if (ogg->pcm_tell() != read_position && !ogg->pcm_seek(read_position))
        return kStreamOggSampleSeekFailed;
    long n = ogg->read({out, length});
    if (n == OV_HOLE) return kStreamOggHole;
    if (n == OV_EBADLINK) return kStreamOggBadLink;
    if (n > 0) read_position = ogg->pcm_tell();
    return n;
}

int SoundStream::refill() {
    if (!buffer) return 0;
    // The second half takes the remainder, so an odd size is covered: 8001 bytes split into 4000
    // and 4001.
    const size_t length =
        write_offset == 0 ? buffer->size() / 2 : buffer->size() - buffer->size() / 2;
    const int64_t per_second = bytes_per_second();
    const int64_t align = std::max<int64_t>(format.block_align, 1);
    int result = 0;
    size_t staged = carried;
    // Set after a loop until data or silence follows: a loop that yields nothing ends the refill
    // (an end position at or before the loop start would otherwise loop forever).
    bool looped_empty = false;
    while (staged < length) {
        if (pending_silence > 0) {
            size_t n = size_t(std::min<int64_t>(pending_silence, int64_t(length - staged)));
            std::memset(staging.data() + staged, silence_byte(), n);
            pending_silence -= int64_t(n);
            staged += n;
            looped_empty = false;
            continue;
        }
        // Bytes left before the end position, taken in whole frames: end 2000 ms at 176400 is
        // 352800; at byte 350000, 2800 remain, so the piece is 2800 rather than 4096.
        int64_t remaining = end * per_second / 1000 - byte_position();
        size_t piece = remaining >= int64_t(kPieceBytes) ? kPieceBytes
                       : remaining > 0                   ? size_t(remaining / align * align)
                                                         : 0;
        long taken = piece > 0 ? take_piece(staging.data() + staged, piece) : 0;
        if (taken < 0) {
            result = int(taken);
            break;
        }
        if (taken > 0) {
            staged += size_t(taken);
            looped_empty = false;
            continue;
        }
        // The pass has reached its end.
        if (loops_remaining == 1 || looped_empty) break;
        // 0 means endless and is never counted down.
        if (loops_remaining > 1) --loops_remaining;
        pass_end = end;
        // A loop start at or past the end restarts from 0.
        pass_loop_start = loop_start < end ? loop_start : 0;
        // `move_decoder` rather than `seek`, so `seek_bytes` keeps the last explicit seek.
        if (result = move_decoder(pass_loop_start); result != 0) break;
        looped_empty = true;
    }
    // After the last pass (or a failure) the half is completed with silence.
    if (staged < length) {
        std::memset(staging.data() + staged, silence_byte(), length - staged);
        staged = length;
    }
    // Exactly one half is written, even after a failure; the overshoot moves to the front of
    // staging: with length 4000 and 6096 staged, 2096 bytes are carried.
    buffer->write(write_offset, {staging.data(), length});
    carried = staged - length;
    std::memmove(staging.data(), staging.data() + length, carried);
    return result;
}

} // namespace qelmar::sound
