// zlib streams kept from one block to the next: every block and group member is a zlib stream of
// its own, and setting up a stream costs more than a small member's compression.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

namespace qelmar::persistence {

// A stream is set up when it is first used; Failed when zlib had no memory for it.
enum class StreamState : uint8_t { Unset, Ready, Failed };

// Compression at level 1, with zlib's own parameters (the output equals `compress2`'s).
class Deflater {
  public:
    Deflater() = default;
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends the zlib stream of `in` to `out`; false when zlib has no memory.
    bool compress(std::span<const uint8_t> in, std::vector<uint8_t>& out);

  private:
    using State = StreamState;
    z_stream stream_{};
    State state_ = State::Unset;
};

class Inflater {
  public:
    Inflater() = default;
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates one whole stream that must give exactly `out.size()` bytes (bytes after the
    // stream's end are not looked at).
    bool uncompress(std::span<const uint8_t> in, std::span<uint8_t> out);

  private:
    using State = StreamState;
    z_stream stream_{};
    State state_ = State::Unset;
};

// The most a stream of `packed` bytes can inflate to (zlib's best ratio is 1032 to 1): larger
// stated sizes are refused before anything is allocated.
inline uint64_t inflate_limit(uint64_t packed) {
    return packed * 1032 + 64;
}

} // namespace qelmar::persistence
