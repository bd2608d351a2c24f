#include "resources/files.h"

#include <system_error>

#include "common/sjis.h"
#include "diagnostics/reporter.h"
#include "resources/disk.h"

namespace qelmar::resources {

uint8_t file_type_of(std::string_view name) {
    auto ends = [&](std::string_view ext) {
        return name.size() >= ext.size() &&
               sjis_iequal(name.substr(name.size() - ext.size()), ext);
    };
    if (ends(".bmp")) return kTypeBmp;
    if (ends(".png")) return kTypePng;
    if (ends(".jpg")) return kTypeJpg;
    if (ends(".gif")) return kTypeGif;
    if (ends(".psd")) return kTypePsd;
    if (ends(".qcg")) return kTypeQcg;
    if (ends(".psb")) return kTypePsb;
    if (ends(".wav")) return kTypeWav;
    if (ends(".ogg")) return kTypeOgg;
    return kTypeUnknown;
}

void normalize_name(std::string& name) {
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i)) {
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = char(name[i] + 32);
        else if (name[i] == '/') name[i] = '\\';
    }
}

int Files::lookup(LookupRecord& record, std::string_view name, bool derive_type) {
    record = LookupRecord{};
    auto path = find_on_disk(game_folder_, name);
    std::error_code ec;
    if (path && std::filesystem::is_regular_file(*path, ec)) {
        record.source = Source::Disk;
        record.disk_path = *path;
        if (derive_type) record.type_code = file_type_of(name);
        return int(Source::Disk);
    }
    return 0;
}

int Files::read(const LookupRecord& record, std::string_view name, std::vector<uint8_t>& out) {
    switch (record.source) {
    case Source::Disk:
        if (!read_file(record.disk_path, out)) {
            reporter_.report(104010, true, nullptr, {std::string(name)});
            return -3;
        }
        return 0;
    default: return -3;
    }
}

} // namespace qelmar::resources
