/*
 * Writes the configuration image: a tag, 12 zero bytes, then ConfigSpec's fields in declaration
 * order at fixed widths, and last the title after its 16-bit byte length.
 */
#include "writer/config_writer.h"

#include "common/byte_writer.h"

namespace qelmar::writer {

std::vector<uint8_t> write_config(const ConfigSpec& c) {
    ByteWriter w;
    w.text("QMCF");
    w.zeros(12);
    w.i32(c.width);
    w.i32(c.height);
    w.i32(c.show_at_first_frame);
    for (uint8_t b : c.file_source_options) w.u8(b);
    w.i32(c.frame_thread_mode);
    w.i32(c.debug_mode);
    w.i32(c.sound_option);
    w.i32(c.window_option);
    w.i32(c.window_creation_option);
    for (int32_t v : c.stored_options) w.i32(v);
    w.zeros(4);
    w.u16(uint16_t(c.title.size()));
    w.text(c.title);
    return std::move(w.data());
}

} // namespace qelmar::writer
