/*
 * Flattens a message to one terminal line: CR LF, a lone CR and a lone LF each become the two
 * characters backslash and n.
 */
#include "platform/dialogs.h"

namespace qelmar::platform {

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') out += "\\n";
        else out.push_back(text[i]);
    }
    return out;
}

} // namespace qelmar::platform
