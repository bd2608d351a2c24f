#include "resources/files.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "common/compiled_file_names.h"
#include "common/object_tree.h"
#include "common/sjis.h"
#include "diagnostics/reporter.h"
#include "resources/disk.h"

namespace qelmar::resources {

namespace {

bool ends_with(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() &&
           sjis_iequal(name.substr(name.size() - ending.size()), ending);
}

// The extensions that count as "already has one" for each probe kind, and the extensions of
// the probe order codes (index = code - 1).
constexpr std::string_view kImageEndings[] = {".bmp", ".png", ".jpg", ".gif", ".psb"};
constexpr std::string_view kSoundEndings[] = {".wav", ".ogg"};
constexpr std::string_view kImageProbeExtensions[] = {".png", ".bmp", ".jpg", ".gif", ".psb"};
constexpr std::string_view kSoundProbeExtensions[] = {".ogg", ".wav"};

} // namespace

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
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i)) {
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = char(name[i] + 32);
        else if (name[i] == '/') name[i] = '\\';
    }
}

void backslashes_to_slashes(std::string& name) {
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i))
        if (name[i] == '\\') name[i] = '/';
}

void Files::set_game_folder(std::filesystem::path folder) {
    game_folder_ = folder;
    packs_.set_game_folder(std::move(folder));
}

void Files::set_packed_executable(std::filesystem::path executable, std::string path_for_messages,
                                  uint64_t base) {
    packs_.set_packed_executable(std::move(executable), std::move(path_for_messages), base);
}

int Files::survey_packs() {
    if (packs_.survey() < 0) return -1;
    LookupRecord loose;
    release_mode_ = packs_.packed_executable() || packs_.holds_configuration() ||
                    find_loose_file(loose, compiled_files::kConfiguration, false);
    return 0;
}

void Files::set_probe_orders(std::span<const uint8_t> image, std::span<const uint8_t> sound) {
    std::copy_n(image.begin(), std::min(image.size(), image_probe_order_.size()),
                image_probe_order_.begin());
    std::copy_n(sound.begin(), std::min(sound.size(), sound_probe_order_.size()),
                sound_probe_order_.begin());
}

bool Files::find_loose_file(LookupRecord& record, std::string_view name, bool derive_type) {
    auto path = find_on_disk(game_folder_, name);
    std::error_code ec;
    if (!path || std::filesystem::is_directory(*path, ec)) return false;
    record.source = Source::Disk;
    record.disk_path = std::move(*path);
    if (derive_type) record.type_code = file_type_of(name);
    return true;
}

int Files::find_in_packs(LookupRecord& record, std::string_view name) {
    PackHit hit;
    int found = packs_.find(name, hit);
    if (found <= 0) return found;
    record.source = Source::Pack;
    record.pack_entry_index = hit.entry_index;
    record.pack_number = hit.pack_number;
    record.type_code = hit.type_code;
    record.entry_position = hit.entry_position;
    return int(Source::Pack);
}

int Files::lookup(LookupRecord& record, std::string_view name, bool derive_type) {
    record.size = 0;
    record.source = Source::None;
    record.type_code = 0;
    int group, slot;
    if (cache_.find(name, group, slot)) {
        record.source = Source::MemoryCache;
        record.cache_group = group;
        record.cache_slot = slot;
        record.type_code = cache_.entry(group, slot).type_code;
        return int(Source::MemoryCache);
    }
    for (size_t i = 0; i < linked_.size(); ++i) {
        if (!sjis_iequal(linked_[i].name, name)) continue;
        record.source = Source::CompilerLink;
        record.link_index = int32_t(i);
        return int(Source::CompilerLink);
    }
    // A packed executable's own data wins over loose files; during development loose files win.
    if (packed_executable()) {
        if (int found = find_in_packs(record, name); found != 0) return found;
        return find_loose_file(record, name, derive_type) ? int(Source::Disk) : 0;
    }
    if (find_loose_file(record, name, derive_type)) return int(Source::Disk);
    return find_in_packs(record, name);
}

int Files::probe(LookupRecord& record, std::string& found_name, std::string_view requested,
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
    if (has_extension) {
        int found = lookup(record, found_name, true);
        return found < 0 ? -1 : found > 0 ? 0 : 1;
    }
    for (uint8_t code : order) {
        if (code < 1 || code > extensions.size()) continue;
        std::string candidate = found_name + std::string(extensions[code - 1]);
        int found = lookup(record, candidate, true);
        if (found < 0) return -1;
        if (found > 0) {
            found_name = std::move(candidate);
            return 0;
        }
    }
    return 1;
}

int Files::copy_bytes(std::span<const uint8_t> bytes, std::string_view name,
                      std::vector<uint8_t>& out) {
    try {
        out.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        reporter_.report(104030, true, nullptr, {name});
        return -3;
    }
    return 0;
}

int Files::read(LookupRecord& record, std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    int result = -3;
    switch (record.source) {
    case Source::Disk:
        switch (read_whole_file(record.disk_path, out)) {
        case ReadStatus::Ok: result = 0; break;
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
    record.size = result == 0 ? int32_t(out.size()) : 0;
    return result;
}

int Files::read_pack(LookupRecord& record, std::string_view name, std::vector<uint8_t>& out) {
    const std::string& pack_path = packs_.path(record.pack_number);
    auto pack = packs_.open(record.pack_number);
    if (!pack) {
        reporter_.report(901040, true, nullptr, {pack_path});
        return -3;
    }
    pack->seek(uint64_t(record.entry_position));
    DataDescriptor descriptor;
    EntryStatus status = read_descriptor(*pack, descriptor)
                             ? read_entry_data(*pack, descriptor, out)
                             : EntryStatus::Damaged;
    switch (status) {
    case EntryStatus::Ok: return 0;
    case EntryStatus::TooLarge: reporter_.report(104030, true, nullptr, {name}); return -3;
    case EntryStatus::BadCompression:
        reporter_.report(901040, true, nullptr, {pack_path});
        return -3;
    case EntryStatus::Damaged:
        reporter_.report(104100, true, nullptr, {pack_path, name});
        return -2;
    case EntryStatus::BufferError: reporter_.report(900040, true, nullptr, {name}); return -2;
    case EntryStatus::InflateFailed: reporter_.report(106010, true, nullptr, {name}); return -2;
    }
    return -2;
}

int Files::preload(int group, std::string_view name, ProbeKind kind, bool evict) {
    if (group < 0 || group >= MemoryCache::kGroups) return -1;
    LookupRecord record;
    std::string found;
    int probed = probe(record, found, name, kind);
    if (probed != 0) return probed;
    if (record.source == Source::MemoryCache && record.cache_group == group) {
        cache_.move_to_end(group, record.cache_slot);
        return 0;
    }
    std::vector<uint8_t> data;
    if (read(record, found, data) != 0) return -1;
    cache_.add(group, {std::move(found), std::move(data), record.type_code}, evict);
    return 0;
}

} // namespace qelmar::resources
