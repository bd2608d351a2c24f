// The memory cache: four groups of files that scripts preload, each kept in order of loading
// (slot 0 the least recently loaded).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::resources {

class MemoryCache {
  public:
    static constexpr int kGroups = 4;
    static constexpr size_t kGroupSize = 512; // a group has room for one more while it evicts

    struct Entry {
        std::string name; // normalised
        std::vector<uint8_t> data;
        uint8_t type_code = 0;
    };

    // The first entry of that name (compared without regard to case), in group then slot order.
    bool find(std::string_view name, int& group, int& slot) const;
    const Entry& entry(int group, int slot) const { return groups_[size_t(group)][size_t(slot)]; }
    const std::vector<Entry>& group(int group) const { return groups_[size_t(group)]; }

    // Moves an entry to the end of its group, as the most recently loaded.
    void move_to_end(int group, int slot);
    // Appends an entry; with `evict` the least recently loaded entry is dropped first.
    void add(int group, Entry entry, bool evict);

  private:
    std::array<std::vector<Entry>, kGroups> groups_;
};

} // namespace qelmar::resources
