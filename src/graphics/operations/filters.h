// The filters of the layer operations. Each reads a rectangle of a picture (a `Surface` viewing
// it) and writes a picture of the same size; the ones that change a picture in place say so.
// Unless a filter says otherwise, the colour bytes (blue, green, red) change and the alpha byte is
// copied as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "common/row_jobs.h"
#include "common/surface.h"

namespace qelmar::graphics {

// The C runtime's rand() of the Windows engine, from its default seed, so that a game's random
// scatter looks the same as there: state × 214013 + 2531011, bits 16 to 30 of the new state.
class CrtRandom {
  public:
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }

  private:
    uint32_t state_ = 1;
};

// The swirl's distances from the centre, kept while the swirled rectangle keeps its size.
class SwirlDistances {
  public:
    // trunc(√((x − w / 2)² + (y − h / 2)²)) for every pixel of a w × h picture, row by row.
    const std::vector<int>& of(int width, int height);

  private:
    int width_ = -1, height_ = -1;
    std::vector<int> distances_;
};

// What the filters keep from one command to the next; the engine owns one.
struct FilterState {
    CrtRandom random;
    SwirlDistances swirl;
};

// c + v − 128, clamped.
void brightness(const Surface& source, const Surface& dest, int value);
// In place: a pixel whose blue + green + red ≥ 3 × v becomes white, others black (alpha stays).
void threshold(const Surface& picture, int value);
// Towards grey below 128 (0: grey), away from it above 128, each pixel no further than its bytes
// allow.
void saturate(const Surface& source, const Surface& dest, int value);
// One level per channel from 0xRRGGBB: above 128 towards 255, below 128 towards 0.
void colour_levels(const Surface& source, const Surface& dest, uint32_t levels);
void sepia(const Surface& source, const Surface& dest);
void invert(const Surface& source, const Surface& dest);
// Upside down, or left to right; all four bytes.
void flip(const Surface& source, const Surface& dest);
void mirror(const Surface& source, const Surface& dest);
// Blocks of block × block pixels (1 or more), with a block boundary through the centre; each
// pixel takes the average colour of its block.
void mosaic(const Surface& source, const Surface& dest, int block);

enum class BlurDirection { Both, Horizontal, Vertical };
// The box blur: each byte is the average of the bytes within `radius` (1 or more) in the blurred
// direction, the window cut at the picture's edges; both directions blur horizontally first. The
// alpha bytes are averaged too with `with_alpha`, otherwise copied. Running sums keep the cost
// independent of the radius.
void box_blur(const Surface& source, const Surface& dest, int radius, BlurDirection direction,
              bool with_alpha, RowJobs* jobs);
// The black shadow of the picture's shape: the alpha bytes blurred in both directions, the colour
// bytes 0.
void shadow(const Surface& source, const Surface& dest, int radius, RowJobs* jobs);

// In place: `passes` passes over the 2 × 2 blocks (from the top-left, then from the bottom-right,
// in turn), each block's four colours rearranged by one of 24 permutations drawn from `random`.
void scatter(const Surface& picture, int passes, CrtRandom& random);

// Rows shifted sideways by trunc(amplitude × sin((y + phase)°)) (`rows`), columns shifted up or
// down by trunc(amplitude × cos((x + phase)°)) (`columns`), or both; the sources clamped to the
// picture; all four bytes.
void wave(const Surface& source, const Surface& dest, int amplitude, int phase, bool rows,
          bool columns);
// Each pixel turned about the centre by value / 10 degrees, less the further it lies from the
// centre; the sources clamped to the picture; all four bytes.
void swirl(const Surface& source, const Surface& dest, int value, SwirlDistances& distances);

// In place: every pixel set to `pixel` (0xAARRGGBB), or every alpha byte set to `alpha`.
void fill(const Surface& picture, uint32_t pixel);
void set_alpha(const Surface& picture, uint8_t alpha);

} // namespace qelmar::graphics
