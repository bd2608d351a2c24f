// Frame sets: files of numbered JPEG frames, each with an optional alpha plane (a one-component
// JPEG), shown in a layer one frame at a time.
//
// File layout (little-endian 32-bit words): 0 and 4 unused; 8 frame count N; 12 alpha flag (1:
// frames carry an alpha plane); 16, 20, 24 the values A, B and C (kept for scripts only); 28
// unused; from 32 the N offsets of the colour streams (from the start of the file), the N colour
// stream lengths and the N alpha stream lengths (each alpha stream follows its colour stream).
// Every stream is scrambled: byte i of a stream is combined by exclusive-or with
// kFrameSetScramble[i % 16].
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/images/image_status.h"

namespace qelmar::resources {
class Files;
}

namespace qelmar::images {

class JpegDecoder;
struct LayerPicture;

inline constexpr std::array<uint8_t, 16> kFrameSetScramble = {
    0x5A, 0x3C, 0x96, 0xE1, 0x27, 0xB4, 0x68, 0xD3, 0x0F, 0x8B, 0x71, 0xC6, 0x1D, 0xA2, 0x4E, 0xF9};

struct FrameSetHeader {
    uint32_t frame_count = 0;
    uint32_t alpha_flag = 0; // 1: the layer gets alpha; any non-zero value decodes the planes
    uint32_t value_a = 0, value_b = 0, value_c = 0;
};

class FrameSet {
  public:
    // Takes over a whole file, checks that its tables and streams lie inside it and unscrambles
    // the streams in place. Null when they do not.
    static std::unique_ptr<FrameSet> open(std::vector<uint8_t> file);

    const FrameSetHeader& header() const { return header_; }
    std::span<const uint8_t> colour_stream(uint32_t frame) const;
    std::span<const uint8_t> alpha_stream(uint32_t frame) const;

  private:
    struct Streams {
        uint32_t offset, colour, alpha; // the colour stream's place, both streams' lengths
    };
    std::vector<uint8_t> file_;
    FrameSetHeader header_;
    std::vector<Streams> streams_;
};

// One frame as the authoring tool stores it: unscrambled JPEG streams (the alpha one may be empty).
struct FrameStreams {
    std::span<const uint8_t> colour, alpha;
};
// Builds a frame-set file; `header.frame_count` is taken from `frames`.
std::vector<uint8_t> write_frame_set(FrameSetHeader header, std::span<const FrameStreams> frames);

// FRAMESET's file: the name is normalised (ASCII lower case, "/" to "\"), found with the exact
// lookup and read; it replaces the picture's frame set. A missing file is 104060, a pack that
// cannot be opened 901040, a file whose tables do not fit it 104010; read failures are reported
// by the lookup itself.
ImageStatus load_frame_set(resources::Files& files, std::string_view name, LayerPicture& picture);

// Shows frames of frame sets. Its JPEG decoder is set up on first use and kept for the run.
class FrameSetDecoder {
  public:
    FrameSetDecoder();
    ~FrameSetDecoder();

    struct Shown {
        ImageStatus status;
        bool resized = false; // the picture changed size: its old area must be redrawn too
    };
    // Decodes frame `index` (clamped to the frames there are) of the picture's frame set into the
    // picture, reallocating the buffer when the frame's size differs; with the file's alpha flag,
    // the frame's alpha plane goes into the alpha bytes. Nothing happens without frames.
    Shown show(LayerPicture& picture, int64_t index);

  private:
    std::unique_ptr<JpegDecoder> jpeg_;
};

} // namespace qelmar::images
