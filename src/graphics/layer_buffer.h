// The pixel buffers of layers (and of the presenter's scaled picture): the picture buffers that
// image loading fills (images::PixelBuffer), 32-bit pixels, rows packed without padding, with one
// spare row and 4 spare bytes behind the picture that the vector row functions and the scalers
// may read. This is the one allocator for them; a buffer it gives is all zero.
#pragma once

#include <cstdint>

#include "graphics/images/pixel_buffer.h"

namespace qelmar::diagnostics {
class Reporter;
struct ScriptPosition;
} // namespace qelmar::diagnostics

namespace qelmar::graphics {

using LayerBuffer = images::PixelBuffer;
using images::kMaxLayerBufferBytes;
using images::kMaxLayerWidth;
using images::layer_buffer_bytes;
using images::too_large_message;

enum class BufferError {
    None,
    TooWide, // wider than 8192 pixels
    Failed,  // a negative size, a size beyond the largest buffer, or no memory
};

// Gives `buffer` a zeroed picture of width × height, reusing its bytes. On an error the old
// buffer is gone all the same and `buffer` holds none.
BufferError allocate_layer_buffer(LayerBuffer& buffer, int64_t width, int64_t height);

// Reports an allocation error: the too-large message box and 100010, or 100010 for a named
// layer's failed allocation and 104030 for an unnamed buffer's. Nothing for BufferError::None.
void report_buffer_error(diagnostics::Reporter& reporter,
                         const diagnostics::ScriptPosition* position, BufferError error,
                         int64_t width, int64_t height, bool named);

} // namespace qelmar::graphics
