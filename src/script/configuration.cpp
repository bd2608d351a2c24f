/*
 * Reads the configuration record at fixed positions: after skipping 16 bytes, the window size,
 * flags, twelve file-source option bytes, three stored options and a length-prefixed title. It
 * then range-checks them into a GameConfig or returns an error code with a default config.
 */
#include "script/configuration.h"

#include "common/byte_reader.h"
#include "common/compiled_file_limits.h"

namespace qelmar::script {
namespace {

using namespace compiled_files;

// Rounds a side up to the first of 256, 512, 1024 or 2048 that holds it, else 4096: 640 gives 1024
// and 480 gives 512.
int32_t texture_limit(int32_t size) {
    for (int32_t limit : {256, 512, 1024, 2048})
        if (limit >= size) return limit;
    return 4096;
}

} // namespace

ConfigResult parse_configuration(std::span<const uint8_t> file, int desktop_width,
                                 int desktop_height) {
    ConfigResult result;
    GameConfig& c = result.config;
    ByteReader r(file);
    r.seek(16);
    int32_t w = r.i32(), h = r.i32();
    c.show_at_first_frame = uint8_t(r.i32());
    auto options = r.bytes(12);
    c.frame_thread_mode = r.i32();
    c.debug_mode = uint8_t(r.i32());
    c.sound_option = uint8_t(r.i32());
    c.window_option = uint8_t(r.i32());
    c.window_creation_option = uint8_t(r.i32());
    for (auto& b : c.stored_options) b = uint8_t(r.i32());
    r.skip(4);
    uint16_t title_length = r.u16();
    if (!r.ok()) return {104010, {}};

    // A 0 x 0 size takes the desktop size and skips the range check.
    if (w == 0 && h == 0) {
        w = desktop_width;
        h = desktop_height;
    } else if (w < kMinWidth || w > kMaxWidth || h < kMinHeight || h > kMaxHeight) {
        return {901020, {}};
    }
    c.width = w;
    c.height = h;
    std::copy(options.begin(), options.end(), c.file_source_options.begin());
    if (title_length > kMaxTitleBytes) return {901000, {}};
    std::string_view title = r.text(title_length);
    if (!r.ok()) return {104010, {}};
    // An empty title becomes a single space.
    c.title = title.empty() ? " " : std::string(title);
    if (c.frame_thread_mode < 0 || c.frame_thread_mode > kMaxFrameThreadMode) return {901020, {}};
    c.texture_width_limit = texture_limit(w);
    c.texture_height_limit = texture_limit(h);
    return result;
}

} // namespace qelmar::script
