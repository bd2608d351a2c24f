/*
 * Gives the back-ends one shared helper that removes the earliest close request from an event
 * queue and keeps every other event in its order.
 */
#include "platform/window.h"

#include <algorithm>

namespace qelmar::platform {

bool take_close_event(std::deque<Event>& events, Event& out) {
    auto close = std::find_if(events.begin(), events.end(),
                              [](const Event& e) { return e.kind == EventKind::Close; });
    if (close == events.end()) return false;
    out = std::move(*close);
    events.erase(close);
    return true;
}

} // namespace qelmar::platform
