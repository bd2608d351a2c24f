#include "graphics/layer_buffer.h"

#include "graphics/images/image_status.h"

namespace qelmar::graphics {

BufferError allocate_layer_buffer(LayerBuffer& buffer, int64_t width, int64_t height) {
    switch (buffer.allocate(width, height)) {
    case images::Allocation::TooWide:
        return BufferError::TooWide;
    case images::Allocation::OutOfMemory:
        return BufferError::Failed;
    case images::Allocation::Ok:
        break;
    }
    buffer.clear();
    return BufferError::None;
}

void report_buffer_error(diagnostics::Reporter& reporter,
                         const diagnostics::ScriptPosition* position, BufferError error,
                         int64_t width, int64_t height, bool named) {
    if (error == BufferError::None) return;
    images::Allocation failure = error == BufferError::TooWide ? images::Allocation::TooWide
                                                               : images::Allocation::OutOfMemory;
    images::report_image_status(reporter, images::allocation_failure(failure, width, height, named),
                                position, "", "");
}

} // namespace qelmar::graphics
