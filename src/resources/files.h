// The file lookup: every data file the engine reads by name is found here and read whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::diagnostics {
class Reporter;
}

namespace qelmar::resources {

enum class Source : int8_t { None = 0, Disk = 1, Pack = 2, CompilerLink = 3, MemoryCache = 4 };

// File type codes, from a name's ending or stored with a pack or cache entry.
enum FileType : uint8_t {
    kTypeUnknown = 0,
    kTypeBmp = 1,
    kTypePng = 2,
    kTypeJpg = 3,
    kTypeGif = 4,
    kTypeWav = 5,
    kTypeOgg = 6,
    kTypePsd = 7,
    kTypeQcg = 8,
    kTypePsb = 9,
};
uint8_t file_type_of(std::string_view name);

// Lower-cases ASCII letters and turns "/" into "\" (double-byte characters stay intact).
void normalize_name(std::string& name);

// What a lookup found; filled by `Files::lookup` and used by `Files::read`.
struct LookupRecord {
    int32_t size = 0;
    Source source = Source::None;
    uint8_t type_code = 0;
    std::filesystem::path disk_path;
};

class Files {
  public:
    explicit Files(diagnostics::Reporter& reporter) : reporter_(reporter) {}

    // The game folder: disk names are resolved relative to it.
    void set_game_folder(std::filesystem::path folder) { game_folder_ = std::move(folder); }
    const std::filesystem::path& game_folder() const { return game_folder_; }

    // Exact lookup of a normalised name. Returns the source kind found (also in the record),
    // 0 when no source has the name, -2 when a pack holding it cannot be opened.
    int lookup(LookupRecord& record, std::string_view name, bool derive_type);

    // Reads what a lookup found. Returns 0 with `out` filled, -3 when the file cannot be opened or
    // memory runs out, -2 when a pack entry is damaged; every failure is reported (`name` is used
    // in the messages).
    int read(const LookupRecord& record, std::string_view name, std::vector<uint8_t>& out);

  private:
    diagnostics::Reporter& reporter_;
    std::filesystem::path game_folder_ = ".";
};

} // namespace qelmar::resources
