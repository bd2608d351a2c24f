/*
 * Helpers for the back-ends: one_line flattens a message for a terminal, and take_close_event
 * pulls the earliest close request out of an event queue.
 */
#include "platform/display.h"

#include <algorithm>

namespace qelmar::platform {

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Skipping the CR of a CR LF pair makes the pair give one "\n", not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') out += "\\n";
        else out.push_back(text[i]);
    }
    return out;
}

bool take_close_event(std::deque<Event>& events, Event& out) {
    auto close = std::find_if(events.begin(), events.end(),
                              [](const Event& e) { return e.kind == EventKind::Close; });
    if (close == events.end()) return false;
    out = std::move(*close);
    events.erase(close);
    return true;
}

} // namespace qelmar::platform
