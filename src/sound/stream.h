// The streaming of one sound: its file image, the decoder, and the one-second buffer refilled half
// by half. Start, end and loop positions are applied while the data is copied, so loops are
// seamless.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio.h"
#include "sound/ogg_reader.h"

namespace qelmar::sound {

enum class DecoderKind : uint8_t { None = 0, OggVorbis = 1, Wav = 2 };
enum class SourceKind : uint8_t { PcmWav = 0, OggVorbis = 1, ConvertedWav = 2 };

// Result codes of the streaming steps (besides those of the WAV and Ogg readers).
enum StreamResult : int {
    kStreamNoImage = -1020,
    kStreamBufferFailed = -1120,
    kStreamOggSeekFailed = -2020,
    kStreamOggSampleSeekFailed = -3020,
    kStreamOggHole = -90001,
    kStreamOggBadLink = -90002,
};

// Pieces of data are taken 4096 bytes at a time.
constexpr size_t kPieceBytes = 4096;

// The silent sound that the keep-alive node plays: one second... of 8 kHz 8-bit mono silence.
std::vector<uint8_t> silent_wav_image();

struct SoundStream {
    // ---- the file ----
    std::vector<uint8_t> image; // for a converted WAV, the PCM it was converted to
    DecoderKind decoder = DecoderKind::None;
    SourceKind source = SourceKind::PcmWav;
    bool converted = false;
    platform::AudioFormat format;
    bool has_format = false;
    size_t pcm_offset = 0, pcm_size = 0; // WAV: the PCM data in `image`

    // ---- positions (ms) and loops ----
    int64_t total_length = 0, start = 0, loop_start = 0, end = 0;
    int64_t pass_loop_start = 0, pass_end = 0; // of the pass decoded last; 0 when not set
    int32_t loops_remaining = 0;               // 0: endless; 1: the pass decoded now is the last

    // ---- playback ----
    std::unique_ptr<platform::AudioBuffer> buffer;
    std::unique_ptr<OggReader> ogg;
    int half_playing = 1;
    uint32_t write_offset = 0;
    uint32_t last_play_cursor = 0;
    int64_t read_position = 0;   // WAV: byte offset into the PCM data; Ogg: sample number
    int64_t pending_silence = 0; // bytes of silence to play before the data
    // The byte position of the last seek (negative in the silence); the decoder's loops leave it.
    int64_t seek_bytes = 0;
    std::vector<uint8_t> staging;
    size_t carried = 0; // bytes staged beyond the last half, kept for the next refill

    uint32_t bytes_per_second() const { return format.bytes_per_second; }

    // Opens the decoder on `image` (converting a compressed WAV once), sets the format, the total
    // length and the end position, and creates the buffer. Returns 0 or a negative result code.
    int open(platform::AudioDevice& device);
    // Lets go of the buffer and the decoder; the image stays.
    void release();
    // Releases everything, the image too.
    void unload();

    // Moves the decoder to `ms` (a negative position starts with that much silence).
    int seek(int64_t ms);
    // Seeks and fills the first half of the buffer.
    int first_fill(int64_t ms);
    // Refills the half the play position has left, if it has left one.
    int refill_check();
    // Fills the half at the write offset with the next data.
    int refill();

  private:
    int open_wav();
    int open_ogg();
    // A position at or past the end is 10 ms before it.
    int64_t seekable(int64_t ms) const { return ms < total_length ? ms : total_length - 10; }
    int move_decoder(int64_t ms);
    int64_t byte_position() const;
    long take_piece(uint8_t* out, size_t length);
    uint8_t silence_byte() const { return format.bits == 8 ? 128 : 0; }
};

} // namespace qelmar::sound
