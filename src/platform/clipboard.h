// The clipboard's text.
#pragma once

#include <string>
#include <string_view>

namespace qelmar::platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::string text() = 0; // UTF-8; empty when the clipboard holds no text
    virtual void set_text(std::string_view utf8) = 0;
};

} // namespace qelmar::platform
