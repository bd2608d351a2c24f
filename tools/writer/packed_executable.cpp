/*
 * Builds a packed executable: the engine bytes, then a header, the preview, the pack, and a
 * trailer whose offset field points back at the header's start.
 */
#include "writer/packed_executable.h"

#include "common/byte_writer.h"
#include "format/executable_format.h"

namespace qelmar::writer {
namespace ef = executable_format;

std::vector<uint8_t> append_game(std::span<const uint8_t> engine, std::span<const uint8_t> pack,
                                 std::span<const uint8_t> preview) {
    ByteWriter w;
    w.bytes(engine);
    // The header starts right after the engine, and the trailer stores this offset.
    uint32_t appended = uint32_t(engine.size());
    w.text(ef::kAppendedMagic);
    // Header-relative offset of the pack, which follows the preview.
    w.u32(uint32_t(ef::kAppendedHeaderSize + preview.size()));
    w.u32(uint32_t(preview.size()));
    w.u32(0);
    w.bytes(preview);
    w.bytes(pack);
    w.text(ef::kTrailerMagic);
    w.u32(appended);
    w.u32(0);
    return std::move(w.data());
}

} // namespace qelmar::writer
