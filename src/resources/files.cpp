/*
 * Finds data files by name in a memory cache, in files handed over by the compiler link, in pack
 * archives and in the game folder (or a map held in memory in its place), and reads them whole. A
 * lookup fills a LookupRecord that names the source holding the file, read dispatches on that
 * source, and preload chains probe, read and the cache. Names are normalised to lower-case ASCII
 * with backslashes before they are compared or stored. survey_packs depends on the folder and
 * packed-executable settings, so they come first, and the probe orders start zeroed, so an image
 * or sound named without an extension is not found until set_probe_orders runs.
 */
#include "resources/files.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "format/compiled_file_names.h"
#include "common/object_tree.h"
#include "common/sjis.h"
#include "diagnostics/reporter.h"
#include "resources/disk.h"

namespace qelmar::resources {

namespace {

// The size test comes first so substr never starts before the name: "a.p" against ".png" is false
// without any compare.
bool ends_with(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() &&
           sjis_iequal(name.substr(name.size() - ending.size()), ending);
}

// The extensions that count as "already has one" for each probe kind, and the extensions of
// the probe order codes (index = code - 1).
constexpr std::string_view kImageEndings[] = {".bmp", ".png", ".jpg", ".gif", ".psb"};
constexpr std::string_view kSoundEndings[] = {".wav", ".ogg"};
// Probe codes index these tables from 1, so image code 2 adds ".bmp" and sound code 1 adds ".ogg".
// The ending tables above hold the same extensions in another order, which does not matter because
// they are only tested for any match.
constexpr std::string_view kImageProbeExtensions[] = {".png", ".bmp", ".jpg", ".gif", ".psb"};
constexpr std::string_view kSoundProbeExtensions[] = {".ogg", ".wav"};

} // namespace

// The endings are matched without regard to case, so "BG.PNG" yields kTypePng. ".psd" and ".qcg"
// are recognised here although probing never adds them.
uint8_t file_type_of(std::string_view name) {
    if (ends_with(name, ".bmp")) return kTypeBmp;
    if (ends_with(name, ".png")) return kTypePng;
    if (ends_with(name, ".jpg")) return kTypeJpg;
    if (ends_with(name, ".gif")) return kTypeGif;
    if (ends_with(name, ".psd")) return kTypePsd;
    if (ends_with(name, ".qcg")) return kTypeQcg;
    if (ends_with(name, ".psb")) return kTypePsb;
    if (ends_with(name, ".wav")) return kTypeWav;
    if (ends_with(name, ".ogg")) return kTypeOgg;
    return kTypeUnknown;
}

void normalize_name(std::string& name) {
    // The loop steps by sjis_char_len rather than by one byte, so only the byte that starts each
    // character is tested and the trail bytes of double-byte characters keep their values.
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i)) {
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = char(name[i] + 32);
        else if (name[i] == '/') name[i] = '\\';
    }
}

void backslashes_to_slashes(std::string& name) {
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i))
        if (name[i] == '\\') name[i] = '/';
}

// The path is copied into game_folder_ before it is moved into the packs. Swapping the two lines
// would store a moved-from path.
void Files::set_game_folder(std::filesystem::path folder) {
    game_folder_ = folder;
    packs_.set_game_folder(std::move(folder));
}

// Each call starts from an empty map. Two names that normalise alike keep only the first in map
// order: "A.bin" sorts before "a.bin", so its bytes are stored under "a.bin" and the other's are
// dropped.
void Files::set_memory_folder(std::map<std::string, std::vector<uint8_t>> files) {
    memory_folder_.emplace();
    for (auto& [name, bytes] : files) {
        std::string key = name;
        normalize_name(key);
        memory_folder_->emplace(std::move(key), std::move(bytes));
    }
}

void Files::set_packed_executable(std::filesystem::path executable, std::string path_for_messages,
                                  uint64_t base) {
    packs_.set_packed_executable(std::move(executable), std::move(path_for_messages), base);
}

// packs_.survey() is evaluated before release mode is worked out. A game in memory skips the
// survey entirely. The configuration lookup skips type derivation because only the file's
// existence counts.
int Files::survey_packs() {
    // A game held in memory has no packs.
    if (!in_memory() && packs_.survey() < 0) return -1;
    LookupRecord loose;
    release_mode_ = packs_.packed_executable() || packs_.holds_configuration() ||
                    find_loose_file(loose, compiled_files::kConfiguration, false);
    return 0;
}

// At most five image codes and two sound codes are copied. A shorter span overwrites only the
// leading positions, so image {2,1} on a fresh object gives {2,1,0,0,0}, and probe skips the
// zeros.
void Files::set_probe_orders(std::span<const uint8_t> image, std::span<const uint8_t> sound) {
    std::copy_n(image.begin(), std::min(image.size(), image_probe_order_.size()),
                image_probe_order_.begin());
    std::copy_n(sound.begin(), std::min(sound.size(), sound_probe_order_.size()),
                sound_probe_order_.begin());
}

// In memory mode, disk_path receives the normalised map key, which read uses to find the bytes
// again. On disk, a directory of that name does not count. If is_directory fails, it returns false
// through the error code, so the path is taken as a file.
bool Files::find_loose_file(LookupRecord& record, std::string_view name, bool derive_type) {
    if (memory_folder_) {
        std::string key(name);
        normalize_name(key);
        if (!memory_folder_->count(key)) return false;
        record.source = Source::Disk;
        record.disk_path = key;
        if (derive_type) record.type_code = file_type_of(name);
        return true;
    }
    auto path = find_on_disk(game_folder_, name);
    std::error_code ec;
    if (!path || std::filesystem::is_directory(*path, ec)) return false;
    record.source = Source::Disk;
    record.disk_path = std::move(*path);
    if (derive_type) record.type_code = file_type_of(name);
    return true;
}

Found Files::find_in_packs(LookupRecord& record, std::string_view name) {
    PackHit hit;
    int found = packs_.find(name, hit);
    if (found < 0) return Found::PackUnreadable;
    if (found == 0) return Found::No;
    record.source = Source::Pack;
    record.pack_entry_index = hit.entry_index;
    record.pack_number = hit.pack_number;
    record.type_code = hit.type_code;
    record.entry_position = hit.entry_position;
    return Found::Yes;
}

// Resetting size, source and type first means a miss leaves no stale source for read. The memory
// cache is tried first, then the compiler-link files (the first case-insensitive name match), then
// packs and loose files in an order set by the mode.
Found Files::lookup(LookupRecord& record, std::string_view name, bool derive_type) {
    record.size = 0;
    record.source = Source::None;
    record.type_code = 0;
    int group, slot;
    if (cache_.find(name, group, slot)) {
        record.source = Source::MemoryCache;
        record.cache_group = group;
        record.cache_slot = slot;
        record.type_code = cache_.entry(group, slot).type_code;
        return Found::Yes;
    }
    for (size_t i = 0; i < linked_.size(); ++i) {
        if (!sjis_iequal(linked_[i].name, name)) continue;
        record.source = Source::CompilerLink;
        record.link_index = int32_t(i);
        return Found::Yes;
    }
    // A packed executable's own data wins over loose files; during development loose files win.
    if (packed_executable()) {
        // An unreadable pack ends the lookup with PackUnreadable, and loose files are tried only
        // after a clean miss.
        if (Found found = find_in_packs(record, name); found != Found::No) return found;
        return find_loose_file(record, name, derive_type) ? Found::Yes : Found::No;
    }
    if (find_loose_file(record, name, derive_type)) return Found::Yes;
    return find_in_packs(record, name);
}

Found Files::probe(LookupRecord& record, std::string& found_name, std::string_view requested,
                 ProbeKind kind) {
    std::string name(requested);
    backslashes_to_slashes(name);
    found_name = resolve_object_path(name, "", true).path;
    normalize_name(found_name);

    std::span<const std::string_view> endings, extensions;
    std::span<const uint8_t> order;
    if (kind == ProbeKind::Image) {
        endings = kImageEndings;
        extensions = kImageProbeExtensions;
        order = image_probe_order_;
    } else if (kind == ProbeKind::Sound) {
        endings = kSoundEndings;
        extensions = kSoundProbeExtensions;
        order = sound_probe_order_;
    }
    bool has_extension = kind == ProbeKind::Any ||
                         std::any_of(endings.begin(), endings.end(),
                                     [&](std::string_view e) { return ends_with(found_name, e); });
    if (has_extension) return lookup(record, found_name, true);
    // With image order {2,1,0,0,0} and the name "bg\title", the loop tries "bg\title.bmp" and then
    // "bg\title.png". found_name changes only on a hit, and PackUnreadable stops the probing just
    // as a hit does.
    for (uint8_t code : order) {
        if (code < 1 || code > extensions.size()) continue;
        std::string candidate = found_name + std::string(extensions[code - 1]);
        Found found = lookup(record, candidate, true);
        if (found == Found::Yes) found_name = std::move(candidate);
        if (found != Found::No) return found;
    }
    return Found::No;
}

ReadOutcome Files::copy_bytes(std::span<const uint8_t> bytes, std::string_view name,
                              std::vector<uint8_t>& out) {
    try {
        out.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        reporter_.report(104030, true, nullptr, {name});
        return ReadOutcome::Failed;
    }
    return ReadOutcome::Ok;
}

// out is cleared first so a failed read never leaves bytes from an earlier one. Source::None and
// ShortRead keep the initial Failed.
ReadOutcome Files::read(LookupRecord& record, std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    ReadOutcome result = ReadOutcome::Failed;
    switch (record.source) {
    case Source::Disk:
        if (memory_folder_) {
            result = copy_bytes(memory_folder_->at(record.disk_path.string()), name, out);
            break;
        }
        switch (read_whole_file(record.disk_path, out)) {
        case ReadStatus::Ok: result = ReadOutcome::Ok; break;
        case ReadStatus::CannotOpen: reporter_.report(104010, true, nullptr, {name}); break;
        case ReadStatus::NoMemory: reporter_.report(104030, true, nullptr, {name}); break;
        case ReadStatus::ShortRead: break;
        }
        break;
    case Source::MemoryCache:
        result = copy_bytes(cache_.entry(record.cache_group, record.cache_slot).data, name, out);
        break;
    case Source::CompilerLink:
        result = copy_bytes(linked_[size_t(record.link_index)].bytes, name, out);
        break;
    case Source::Pack: result = read_pack(record, name, out); break;
    case Source::None: break;
    }
    record.size = result == ReadOutcome::Ok ? int32_t(out.size()) : 0;
    return result;
}

// The pack is opened anew for each read. entry_position points at the entry's data descriptor, and
// a descriptor that cannot be read counts as Damaged. TooLarge and BadCompression end as Failed,
// and the three damage kinds end as Damaged.
ReadOutcome Files::read_pack(LookupRecord& record, std::string_view name, std::vector<uint8_t>& out) {
    const std::string& pack_path = packs_.path(record.pack_number);
    auto pack = packs_.open(record.pack_number);
    if (!pack) {
        reporter_.report(901040, true, nullptr, {pack_path});
        return ReadOutcome::Failed;
    }
    pack->seek(uint64_t(record.entry_position));
    DataDescriptor descriptor;
    EntryStatus status = read_descriptor(*pack, descriptor)
                             ? read_entry_data(*pack, descriptor, out)
                             : EntryStatus::Damaged;
    switch (status) {
    case EntryStatus::Ok: return ReadOutcome::Ok;
    case EntryStatus::TooLarge:
        reporter_.report(104030, true, nullptr, {name});
        return ReadOutcome::Failed;
    case EntryStatus::BadCompression:
        reporter_.report(901040, true, nullptr, {pack_path});
        return ReadOutcome::Failed;
    case EntryStatus::Damaged:
        reporter_.report(104100, true, nullptr, {pack_path, name});
        return ReadOutcome::Damaged;
    case EntryStatus::BufferError:
        reporter_.report(900040, true, nullptr, {name});
        return ReadOutcome::Damaged;
    case EntryStatus::InflateFailed:
        reporter_.report(106010, true, nullptr, {name});
        return ReadOutcome::Damaged;
    }
    return ReadOutcome::Damaged;
}

// The group is checked before anything is probed. A file already cached in this group is only
// moved to its end, with no second read. A file found anywhere else, including another cache
// group, is read and added under its probed name, such as "bg\title.png", with the type code the
// lookup gave.
Preload Files::preload(int group, std::string_view name, ProbeKind kind, bool evict) {
    if (group < 0 || group >= MemoryCache::kGroups) return Preload::Failed;
    LookupRecord record;
    std::string found;
    switch (probe(record, found, name, kind)) {
    case Found::Yes: break;
    case Found::No: return Preload::Missing;
    case Found::PackUnreadable: return Preload::Failed;
    }
    if (record.source == Source::MemoryCache && record.cache_group == group) {
        cache_.move_to_end(group, record.cache_slot);
        return Preload::Cached;
    }
    std::vector<uint8_t> data;
    if (read(record, found, data) != ReadOutcome::Ok) return Preload::Failed;
    cache_.add(group, {std::move(found), std::move(data), record.type_code}, evict);
    return Preload::Cached;
}

} // namespace qelmar::resources
