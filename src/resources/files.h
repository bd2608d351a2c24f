// The file lookup: every data file the engine reads by name is found here, in four sources (the
// memory cache, the compiler link, the packs and the disk), and read whole.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/memory_cache.h"
#include "resources/packs.h"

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
// Turns "\" into "/" (before a name is resolved as a path).
void backslashes_to_slashes(std::string& name);

// What a lookup found; filled by `Files::lookup` and used by `Files::read`. Only the fields of
// the source found are meaningful.
struct LookupRecord {
    int32_t size = 0; // set by the read
    Source source = Source::None;
    uint8_t type_code = 0;
    int32_t pack_entry_index = 0;
    int32_t pack_number = 0;
    int64_t entry_position = 0; // of the pack entry's data descriptor
    int32_t link_index = 0;
    int32_t cache_group = 0;
    int32_t cache_slot = 0;
    std::filesystem::path disk_path;
};

// What a lookup (exact or probing) found: the file (the record says where), nothing, or a pack
// that should hold the name but cannot be opened (not reported; the caller reports 901040).
enum class Found : int8_t { Yes, No, PackUnreadable };
// How a read ended: every failure but a record that found nothing has been reported.
enum class ReadOutcome : int8_t { Ok, Damaged /* a damaged pack entry */, Failed };
// How a preload ended.
enum class Preload : int8_t { Cached, Missing, Failed };

// What the probing lookup looks for: extensions are added to names without one.
enum class ProbeKind { Image = 0, Sound = 1, Any = 9 };

// A file handed over by the compiler link in development mode.
struct LinkedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

class Files {
  public:
    explicit Files(diagnostics::Reporter& reporter) : reporter_(reporter), packs_(reporter) {}

    // The game folder: the working folder, where disk names and packs are found.
    void set_game_folder(std::filesystem::path folder);
    // Files held in memory that take the place of the game folder's loose files (tests and fuzz
    // targets: no temporary folders). Names as the engine looks them up ("qmbin\qmc.qbn"); they
    // compare without regard to ASCII case.
    void set_memory_folder(std::map<std::string, std::vector<uint8_t>> files);
    bool in_memory() const { return memory_folder_.has_value(); }
    const std::filesystem::path& game_folder() const { return game_folder_; }
    // Packed-executable mode: the packs are the one appended to `executable` at `base`, and they
    // win over files on disk.
    void set_packed_executable(std::filesystem::path executable, std::string path_for_messages,
                               uint64_t base);
    bool packed_executable() const { return packs_.packed_executable(); }
    // Release mode: a packed executable, or a game whose compiled configuration lies in a pack
    // or loose on disk (no compiler link is needed to start it).
    bool release_mode() const { return release_mode_; }

    // Surveys the packs and decides release mode. Returns 0, or -1 after a reported failure.
    int survey_packs();
    const Packs& packs() const { return packs_; }

    void set_compiler_link_files(std::vector<LinkedFile> files) { linked_ = std::move(files); }
    // The probe orders of the compiled configuration: five image codes (1 png, 2 bmp, 3 jpg,
    // 4 gif, 5 psb) and two sound codes (1 ogg, 2 wav); other values are skipped.
    void set_probe_orders(std::span<const uint8_t> image, std::span<const uint8_t> sound);

    // Exact lookup of a normalised name (the source found goes into the record). With
    // `derive_type`, a file on disk gets the type code of its name.
    Found lookup(LookupRecord& record, std::string_view name, bool derive_type);

    // Lookup of a name as a script gives it: resolved as a path, normalised, and for images and
    // sounds without such an extension tried with each extension of the probe order
    // (`found_name` is the name found).
    Found probe(LookupRecord& record, std::string& found_name, std::string_view requested,
              ProbeKind kind);

    // Reads what a lookup found into `out` (`name` is used in the messages). Failed: the file
    // cannot be opened or memory runs out.
    ReadOutcome read(LookupRecord& record, std::string_view name, std::vector<uint8_t>& out);

    // Loads a file into cache group 0 to 3 (or moves it to the end of the group when the group
    // already holds it). `evict` drops the least recently loaded entry first.
    Preload preload(int group, std::string_view name, ProbeKind kind, bool evict);
    const MemoryCache& cache() const { return cache_; }
    diagnostics::Reporter& reporter() const { return reporter_; }

  private:
    bool find_loose_file(LookupRecord& record, std::string_view name, bool derive_type);
    Found find_in_packs(LookupRecord& record, std::string_view name);
    ReadOutcome read_pack(LookupRecord& record, std::string_view name, std::vector<uint8_t>& out);
    ReadOutcome copy_bytes(std::span<const uint8_t> bytes, std::string_view name,
                           std::vector<uint8_t>& out);

    diagnostics::Reporter& reporter_;
    std::filesystem::path game_folder_ = ".";
    std::optional<std::map<std::string, std::vector<uint8_t>>> memory_folder_;
    Packs packs_;
    bool release_mode_ = false;
    MemoryCache cache_;
    std::vector<LinkedFile> linked_;
    std::array<uint8_t, 5> image_probe_order_{};
    std::array<uint8_t, 2> sound_probe_order_{};
};

} // namespace qelmar::resources
