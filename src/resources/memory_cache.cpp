#include "resources/memory_cache.h"

#include <algorithm>

#include "common/sjis.h"

namespace qelmar::resources {

bool MemoryCache::find(std::string_view name, int& group, int& slot) const {
    for (int g = 0; g < kGroups; ++g) {
        const auto& entries = groups_[size_t(g)];
        for (size_t s = 0; s < entries.size(); ++s) {
            if (!sjis_iequal(entries[s].name, name)) continue;
            group = g;
            slot = int(s);
            return true;
        }
    }
    return false;
}

void MemoryCache::move_to_end(int group, int slot) {
    auto& entries = groups_[size_t(group)];
    auto it = entries.begin() + slot;
    std::rotate(it, it + 1, entries.end());
}

void MemoryCache::add(int group, Entry entry, bool evict) {
    auto& entries = groups_[size_t(group)];
    // A group never holds more than its room, even for a caller that forgot to ask for eviction.
    if ((evict || entries.size() > kGroupSize) && !entries.empty()) entries.erase(entries.begin());
    entries.push_back(std::move(entry));
}

} // namespace qelmar::resources
