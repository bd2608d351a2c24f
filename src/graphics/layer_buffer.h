// The pixel buffers of layers (and of the presenter's scaled picture): 32-bit pixels, rows packed
// without padding, with one spare row and 4 spare bytes behind the picture that the vector row
// functions and the scalers may read. A new buffer is all zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/surface.h"

namespace qelmar::diagnostics {
class Reporter;
struct ScriptPosition;
} // namespace qelmar::diagnostics

namespace qelmar::graphics {

inline constexpr int64_t kMaxLayerWidth = 8192;
// The largest buffer: no allocation of the 32-bit engine could ever be larger, and a size above it
// is a script asking for the impossible.
inline constexpr uint64_t kMaxLayerBufferBytes = 0x7FFFFFFF;

// width × 4 × (height + 1) + 4 bytes, or 0 when the size is negative or beyond the largest buffer.
uint64_t layer_buffer_bytes(int64_t width, int64_t height);

enum class BufferError {
    None,
    TooWide, // wider than 8192 pixels
    Failed,  // a negative size, a size beyond the largest buffer, or no memory
};

class LayerBuffer;
// Replaces `buffer` with a zeroed buffer for a width × height picture. On an error the old buffer
// is gone all the same and `buffer` holds none.
BufferError allocate_layer_buffer(LayerBuffer& buffer, int64_t width, int64_t height);

class LayerBuffer {
  public:
    LayerBuffer() = default;
    explicit operator bool() const { return bytes_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* data() const { return bytes_.get(); }
    // The picture without the spare bytes.
    Surface picture() const {
        if (!bytes_) return {};
        return {bytes_.get(), width_, height_, ptrdiff_t(width_) * 4};
    }

  private:
    friend BufferError allocate_layer_buffer(LayerBuffer&, int64_t, int64_t);
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    int width_ = 0, height_ = 0;
};

// "ＣＧサイズが大きすぎます。X=%d, Y=%d" (Shift-JIS), shown before the too-wide report.
std::string too_large_message(int64_t width, int64_t height);

// Reports an allocation error: the too-large message box and 100010, or 100010 for a named
// layer's failed allocation and 104030 for an unnamed buffer's. Nothing for BufferError::None.
void report_buffer_error(diagnostics::Reporter& reporter,
                         const diagnostics::ScriptPosition* position, BufferError error,
                         int64_t width, int64_t height, bool named);

} // namespace qelmar::graphics
