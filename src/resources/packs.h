// The packs of a game: the survey of the game folder and its "pac" subfolder (or the pack appended
// to a packed executable), the index of every entry sorted by name hash, and the pack lookup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resources/pack_file.h"

namespace qelmar::diagnostics {
class Reporter;
}

namespace qelmar::resources {

inline constexpr int kMaxPacks = 100;               // the 100th pack is refused
inline constexpr uint64_t kMaxPackEntries = 100000; // so is the 100 000th entry in all

// Where a pack lookup found a name.
struct PackHit {
    int32_t entry_index = 0; // in the sorted index
    int32_t pack_number = 0;
    uint8_t type_code = 0;
    int64_t entry_position = 0; // of the data descriptor, inside the pack
};

class Packs {
  public:
    explicit Packs(diagnostics::Reporter& reporter) : reporter_(reporter) {}

    // The folder surveyed for packs (the working folder).
    void set_game_folder(std::filesystem::path folder) { game_folder_ = std::move(folder); }
    // Packed-executable mode: the one pack lies in `executable` at `base`; no folder is surveyed.
    void set_packed_executable(std::filesystem::path executable, std::string path_for_messages,
                               uint64_t base);
    bool packed_executable() const { return executable_.has_value(); }

    // Surveys the packs and builds the index. Returns 0, or -1 after reporting the failure.
    int survey();

    // True when some pack holds the compiled configuration "qmbin\qmcfg.qbn".
    bool holds_configuration() const { return holds_configuration_; }

    // Looks a normalised name up. Returns 1 with `hit` filled, 0 when no pack holds it, -2 when a
    // pack holding its hash cannot be opened.
    int find(std::string_view name, PackHit& hit) const;

    // Opens a registered pack (each lookup and read opens and closes it again).
    std::optional<PackHandle> open(int pack_number) const;
    // The pack's path as the survey registered it (".\pac\data.qpf"), for messages.
    const std::string& path(int pack_number) const { return list_[size_t(pack_number)].path; }
    int count() const { return int(list_.size()); }

  private:
    struct Registered {
        std::string path;                // engine form: Shift-JIS, backslashes, lower-cased
        std::filesystem::path disk_path; // the file itself
    };
    struct IndexEntry {
        uint32_t hash;
        int32_t pack_number;
        uint64_t position; // of the entry's encoded name length
    };

    int find_candidates();
    int register_pack(Registered pack);
    int index_pack(int pack_number, std::unordered_map<uint32_t, std::vector<size_t>>& by_hash);

    diagnostics::Reporter& reporter_;
    std::filesystem::path game_folder_ = ".";
    std::optional<std::filesystem::path> executable_;
    uint64_t executable_base_ = 0;
    std::string executable_message_path_;
    std::vector<Registered> list_;
    std::vector<IndexEntry> index_;
    uint64_t entry_total_ = 0;
    bool holds_configuration_ = false;
};

} // namespace qelmar::resources
