/*
 * Sizes, allocates and reports the pixel buffers of layers. layer_buffer_bytes gives 0 for any
 * size it refuses. allocate_layer_buffer drops the old buffer, then turns a refused size into an
 * error. report_buffer_error shows the matching message box and makes the matching report.
 */
#include "graphics/layer_buffer.h"

#include "common/format.h"
#include "common/sjis.h"
#include "diagnostics/reporter.h"

namespace qelmar::graphics {

uint64_t layer_buffer_bytes(int64_t width, int64_t height) {
    // Bounding width and height first keeps the 64-bit product from overflowing. For example,
    // width 8192 and height 65535 give 2,147,483,652 bytes, just over the limit, so the result is
    // 0.
    if (width < 0 || height < 0 || width > kMaxLayerWidth ||
        height >= int64_t(kMaxLayerBufferBytes))
        return 0;
    uint64_t bytes = uint64_t(width) * 4 * (uint64_t(height) + 1) + 4;
    return bytes <= kMaxLayerBufferBytes ? bytes : 0;
}

BufferError allocate_layer_buffer(LayerBuffer& buffer, int64_t width, int64_t height) {
    buffer.bytes_.reset();
    buffer.width_ = buffer.height_ = 0;
    // Checked before layer_buffer_bytes, which would give 0 here, so a too-wide size gets its own
    // error.
    if (width > kMaxLayerWidth) return BufferError::TooWide;
    uint64_t bytes = layer_buffer_bytes(width, height);
    if (bytes == 0) return BufferError::Failed;
    buffer.bytes_.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!buffer.bytes_) return BufferError::Failed;
    buffer.width_ = int(width);
    buffer.height_ = int(height);
    return BufferError::None;
}

std::string too_large_message(int64_t width, int64_t height) {
    return format_message(utf8_to_sjis("ＣＧサイズが大きすぎます。X=%d, Y=%d"), {width, height});
}

void report_buffer_error(diagnostics::Reporter& reporter,
                         const diagnostics::ScriptPosition* position, BufferError error,
                         int64_t width, int64_t height, bool named) {
    switch (error) {
    case BufferError::None:
        return;
    case BufferError::TooWide:
        reporter.message_box("", too_large_message(width, height));
        reporter.report(100010, true, position);
        return;
    case BufferError::Failed:
        if (named)
            reporter.report(100010, true, position);
        else
            reporter.report(104030, true, position, {"", width, height});
        return;
    }
}

} // namespace qelmar::graphics
