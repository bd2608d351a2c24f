/*
 * Finds the game's packs and merges their entries into one index sorted by name hash. The packs
 * are either every ".qpf" file in the game folder and its "pac" subfolder, or the single pack
 * inside a packed executable, and each one's header is checked. survey must run before find: it
 * resets every list, registers the packs (update packs last), and indexes them in pack-number
 * order so duplicate names across packs are caught. Only after that does it sort. Lookups and name
 * checks reopen a pack through open each time, so no handle outlives a call.
 */
#include "resources/packs.h"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>

#include "format/compiled_file_names.h"
#include "common/hash.h"
#include "format/pack_format.h"
#include "common/sjis.h"
#include "diagnostics/reporter.h"

namespace qelmar::resources {
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxQueuedFolders = 1000;
constexpr int kMaxFolderDepth = 32;

// The file name of a Shift-JIS path without its folder and extension.
std::string_view base_name(std::string_view path) {
    size_t start = 0, dot = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i += sjis_char_len(path, i)) {
        if (path[i] == '\\') {
            start = i + 1;
            dot = std::string_view::npos;
        } else if (path[i] == '.') {
            dot = i;
        }
    }
    size_t end = dot == std::string_view::npos ? path.size() : dot;
    return path.substr(start, end - start);
}

// 1 to 9 for the update packs "update1" to "update9" (a base name), 0 for any other.
int update_number(std::string_view base) {
    // Example: "Update7" gives 7 (the prefix is compared without case), while "update0",
    // "update10" and "updates" give 0.
    if (base.size() != 7 || !sjis_iequal(base.substr(0, 6), "update")) return 0;
    return base[6] >= '1' && base[6] <= '9' ? base[6] - '0' : 0;
}

bool ends_in_qpf(std::string_view name) {
    return name.size() >= 4 && sjis_iequal(name.substr(name.size() - 4), ".qpf");
}

} // namespace

void Packs::set_packed_executable(fs::path executable, std::string path_for_messages,
                                  uint64_t base) {
    executable_ = std::move(executable);
    executable_message_path_ = std::move(path_for_messages);
    executable_base_ = base;
}

std::optional<PackHandle> Packs::open(int pack_number) const {
    // In packed-executable mode the number is ignored: the only pack is the executable, read from
    // its base offset.
    if (executable_) return PackHandle::open(*executable_, executable_base_);
    return PackHandle::open(list_[size_t(pack_number)].disk_path);
}

int Packs::survey() {
    // Every list and count is reset so that a survey can run again from scratch.
    list_.clear();
    index_.clear();
    entry_total_ = 0;
    holds_configuration_ = false;
    if (executable_) {
        if (register_pack({executable_message_path_, *executable_}) < 0) return -1;
    } else if (find_candidates() < 0) {
        return -1;
    }
    // For each name hash, the positions in index_ of the entries carrying it. It is shared by all
    // packs so a later pack sees the entries of every earlier one; positions stay valid because
    // index_ is sorted only after the last pack.
    std::unordered_map<uint32_t, std::vector<size_t>> by_hash;
    for (int i = 0; i < count(); ++i)
        if (index_pack(i, by_hash) < 0) return -1;
    // The equal_range in find relies on this order.
    std::sort(index_.begin(), index_.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.hash < b.hash; });
    return 0;
}

// Walks the game folder and its "pac" subfolder breadth-first; update packs are put aside and
// registered last, in number order (a later find of the same number replaces an earlier one).
int Packs::find_candidates() {
    struct Folder {
        fs::path disk;
        std::string path;
        int depth;
    };
    // The walk starts at the game folder, written "." in engine paths, at depth 1.
    std::deque<Folder> queue{{game_folder_, ".", 1}};
    // Slot n - 1 holds the last "updaten.qpf" found; the root folder is walked before "pac", so an
    // update in "pac" replaces a root one of the same number.
    std::array<std::optional<Registered>, 9> updates;
    while (!queue.empty()) {
        Folder folder = std::move(queue.front());
        queue.pop_front();
        std::error_code ec;
        // A folder that cannot be read, or an error while reading on, ends that folder's walk
        // without a report.
        for (fs::directory_iterator it(folder.disk, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = utf8_to_sjis(it->path().filename().string());
            std::string path = folder.path + "\\" + name;
            // Paths are lower-cased in ASCII only, so ".\PAC\Data.QPF" becomes ".\pac\data.qpf".
            sjis_ascii_lower(path);
            std::error_code type_ec;
            if (it->is_directory(type_ec)) {
                // Only a "pac" folder directly in the game folder is entered; deeper folders and
                // other names are skipped.
                if (folder.depth > 1 || !sjis_iequal(name, "pac")) continue;
                if (queue.size() >= kMaxQueuedFolders) {
                    reporter_.report(104110, true, nullptr);
                    return -1;
                }
                if (folder.depth >= kMaxFolderDepth) {
                    reporter_.report(104111, true, nullptr);
                    return -1;
                }
                queue.push_back({it->path(), path, folder.depth + 1});
            } else if (ends_in_qpf(name)) {
                Registered pack{path, it->path()};
                // Holding updates back until every other pack is registered gives them the highest
                // pack numbers, which index_pack relies on when an update entry replaces an
                // earlier one.
                if (int n = update_number(base_name(name)))
                    updates[size_t(n - 1)] = pack;
                else if (register_pack(std::move(pack)) < 0)
                    return -1;
            }
        }
    }
    // Update numbers 1 to 9 are registered in ascending order.
    for (auto& pack : updates)
        if (pack && register_pack(std::move(*pack)) < 0) return -1;
    return 0;
}

int Packs::register_pack(Registered pack) {
    // Pushed before opening because open reads the new slot's disk path.
    list_.push_back(std::move(pack));
    const std::string& path = list_.back().path;
    auto handle = open(count() - 1);
    if (!handle) {
        reporter_.report(901040, true, nullptr, {path});
        return -1;
    }
    auto header = read_pack_header(*handle);
    if (!header) { // not a pack: the slot is used again
        list_.pop_back();
        return 0;
    }
    if (header->version < pack_format::kOldestVersion) {
        reporter_.report(104120, true, nullptr, {path});
        return -1;
    }
    // Entry counts add up over packs: packs of 60000 and 40000 entries reach 100000, and the
    // second one is refused.
    entry_total_ += header->entry_count;
    if (entry_total_ >= kMaxPackEntries) {
        reporter_.report(104140, true, nullptr, {int(kMaxPackEntries)});
        return -1;
    }
    // Checked after the push, so the 100th registered pack fails here.
    if (count() >= kMaxPacks) {
        reporter_.report(104130, true, nullptr, {kMaxPacks});
        return -1;
    }
    return 0;
}

// Adds a pack's entries to the index. An entry of the same name as an earlier one is refused,
// unless this pack is an update pack: then the earlier entry's hash is changed so that it is never
// found again.
int Packs::index_pack(int pack_number, std::unordered_map<uint32_t, std::vector<size_t>>& by_hash) {
    const std::string& path = list_[size_t(pack_number)].path;
    std::optional<std::vector<PackEntry>> entries;
    {
        // The handle closes at the end of this block, before the loop below reopens packs to
        // compare names.
        auto handle = open(pack_number);
        if (!handle) {
            reporter_.report(901040, true, nullptr, {path});
            return -1;
        }
        if (auto header = read_pack_header(*handle)) entries = read_entries(*handle, *header);
    }
    if (!entries) {
        reporter_.message_box("", utf8_to_sjis("パックファイルの調査に失敗しました。"));
        return -1;
    }
    bool update = update_number(base_name(path)) != 0;
    for (PackEntry& entry : *entries) {
        if (sjis_iequal(entry.name, compiled_files::kConfiguration)) holds_configuration_ = true;
        // This list stays reachable through the reference while by_hash grows below, because
        // unordered_map insertions do not move existing elements.
        auto& same_hash = by_hash[entry.hash];
        for (size_t k = 0; k < same_hash.size(); ++k) {
            IndexEntry& earlier = index_[same_hash[k]];
            auto other = open(earlier.pack_number);
            if (!other) {
                reporter_.report(901040, false, nullptr, {list_[size_t(earlier.pack_number)].path});
                return -1;
            }
            std::string name;
            uint8_t type;
            // Each earlier entry with the same hash is read back by name from its own pack, to
            // tell a real duplicate from a hash collision.
            if (!read_entry_name(*other, earlier.position, name, type) ||
                !sjis_iequal(name, entry.name))
                continue; // a hash collision between different names is harmless
            if (!update) {
                reporter_.report(104150, false, nullptr, {entry.name});
                return -1;
            }
            // The new hash is 1 when the old one is 0 and 0 otherwise, so it always differs from
            // this entry's hash; the entry then moves to that hash's list.
            earlier.hash = earlier.hash == 0 ? 1 : 0;
            by_hash[earlier.hash].push_back(same_hash[k]);
            same_hash.erase(same_hash.begin() + ptrdiff_t(k));
            // k is unsigned: at 0 it wraps, and the loop's increment brings it back to 0, so the
            // element shifted down by the erase is not skipped.
            --k;
        }
        // The new entry's position is the current size, since it is appended next.
        by_hash[entry.hash].push_back(index_.size());
        index_.push_back({entry.hash, pack_number, entry.position});
    }
    return 0;
}

int Packs::find(std::string_view name, PackHit& hit) const {
    struct ByHash {
        bool operator()(const IndexEntry& e, uint32_t h) const { return e.hash < h; }
        bool operator()(uint32_t h, const IndexEntry& e) const { return h < e.hash; }
    };
    // All entries carrying the name's hash, found by binary search on the sorted index.
    auto [first, last] = std::equal_range(index_.begin(), index_.end(), murmur2(name), ByHash{});
    for (auto it = first; it != last; ++it) {
        auto pack = open(it->pack_number);
        if (!pack) return -2;
        std::string stored;
        uint8_t type;
        if (!read_entry_name(*pack, it->position, stored, type) || !sjis_iequal(stored, name))
            continue;
        // After the name is read the handle stands just behind it, so tell() gives the data
        // descriptor's position; entry_index counts in the sorted index.
        hit = {int32_t(it - index_.begin()), it->pack_number, type, int64_t(pack->tell())};
        return 1;
    }
    return 0;
}

} // namespace qelmar::resources
