// The headless back-end: windows exist only as records that keep the picture last presented
// (for screenshots), events come only from `post`, dialogs print their text on standard error
// and take their default answer, and the clipboard and keyboard live in memory. Every engine test
// runs on it.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace qelmar::platform {

std::unique_ptr<Backend> open_headless_backend();

// The headless keyboard, which tests and scripted input press and release.
class HeadlessInput final : public InputDevice {
  public:
    void keyboard_state(KeyboardState& out) override { out = keys_; }
    void set_key(int virtual_key, bool down) {
        if (virtual_key >= 0 && virtual_key < 256) keys_[size_t(virtual_key)] = down ? 0x80 : 0;
    }

  private:
    KeyboardState keys_{};
};

} // namespace qelmar::platform
