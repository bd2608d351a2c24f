/*
 * Checks the decoded configuration in a fixed order and returns the first error code met. Only
 * when every check passes are the byte settings masked; a zero size and an empty title are filled
 * in along the way. texture_limit rounds a dimension up to a texture size.
 */
#include "engine/configuration.h"

namespace qelmar::engine {

int32_t texture_limit(int32_t size) {
    // Example: 600 gives 1024 and 256 or less gives 256. Anything above 2048 gives 4096, even when
    // larger than 4096.
    for (int32_t limit : {256, 512, 1024, 2048})
        if (limit >= size) return limit;
    return 4096;
}

int load_configuration(std::span<const uint8_t> file, int desktop_width, int desktop_height,
                       format::Configuration& c) {
    // A decode failure is reported before any other check; c may then be partly filled.
    if (!format::decode(file, c)) return 104010;
    // Only 0 × 0 takes the desktop's size; a single zero side goes to the range check and fails
    // there.
    if (c.width == 0 && c.height == 0) {
        c.width = desktop_width;
        c.height = desktop_height;
    } else if (c.width < format::kMinWindowWidth || c.width > format::kMaxWindowWidth ||
               c.height < format::kMinWindowHeight || c.height > format::kMaxWindowHeight) {
        return 901020;
    }
    if (c.title.size() > size_t(format::kMaxTitleLength)) return 901000;
    // An empty title becomes one space.
    if (c.title.empty()) c.title.assign(1, ' ');
    if (c.frame_thread_mode < 0 || c.frame_thread_mode > format::kMaxFrameThreadMode) return 901020;
    // These settings are bytes to the engine.
    for (int32_t* byte : {&c.show_at_first_frame, &c.debug_mode, &c.sound_option,
                          &c.window_option, &c.window_creation_option})
        *byte &= 0xFF;
    for (int32_t& stored : c.stored_options) stored &= 0xFF;
    return 0;
}

} // namespace qelmar::engine
