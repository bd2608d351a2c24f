/*
 * Turns a script's save file name into the engine's form and writes the prepared blocks into a
 * save file on disk. `save_file_name` normalizes and checks the name, and `save_file_path` places
 * it in the save folder. `write_save_file` makes the folder, reads any existing file whole, lets
 * `SaveData::merge_into` merge the prepared blocks into that image, and hands the result to the
 * atomic writer.
 */
#include "persistence/save_files.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

#include "common/sjis.h"
#include "persistence/restore.h"
#include "persistence/save_data.h"
#include "platform/atomic_file.h"
#include "resources/disk.h"
#include "resources/files.h"

namespace qelmar::persistence {
namespace fs = std::filesystem;

int save_file_name(std::string_view given, std::string& name) {
    name = given;
    resources::normalize_name(name);
    // The limit is checked before ".sd" is added, so a 31-byte name passes and ends up 34 bytes
    // long.
    if (name.size() > 32) return kNameTooLong;
    // The walk steps by whole Shift-JIS characters, so a backslash byte that is the second half of
    // a two-byte character is not taken for a folder separator.
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i))
        if (name[i] == '\\') return kNameWithFolder;
    // A name shorter than 3 bytes always gets the suffix: "ab" becomes "ab.sd".
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".sd") != 0) name += ".sd";
    return 0;
}

fs::path save_file_path(const fs::path& game_folder, std::string_view save_folder,
                        std::string_view name) {
    return resources::path_on_disk(game_folder, std::string(save_folder) + std::string(name));
}

namespace {

int make_folder(const fs::path& folder, bool relative_folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return 0;
    // The default folder is one level below the game folder; the others may need every level.
    if (relative_folder) {
        // EEXIST means the folder appeared between the check and the call, and that counts as
        // success.
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return errno;
        return 0;
    }
    fs::create_directories(folder, ec);
    return ec ? ec.value() : 0;
}

int read_existing(const fs::path& path, std::vector<uint8_t>& image) {
    FileSource file;
    if (int error = file.open(path)) return error;
    // Anything over 4 GiB is refused before the buffer is sized.
    if (file.size() > UINT32_MAX) return EFBIG;
    image.resize(size_t(file.size()));
    return file.read(0, image) ? 0 : EIO;
}

} // namespace

Outcome write_save_file(const SaveData& data, const fs::path& path, bool relative_folder,
                        bool flush) {
    if (int error = make_folder(path.parent_path(), relative_folder))
        return Outcome::report(kCannotCreate, error);
    std::vector<uint8_t> image;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (int error = read_existing(path, image)) return Outcome::report(kCannotCreate, error);
        // An existing zero-byte file is refused rather than treated as a new save.
        if (image.empty()) return Outcome::report(kNotSaveFile);
    }
    // On failure `merge_into` leaves the image unchanged, and nothing on disk has been touched
    // yet.
    if (Outcome o = data.merge_into(image); !o.ok()) return o;
    if (!platform::write_file_atomically(path, image, flush))
        return Outcome::report(kCannotCreate, errno);
    return {};
}

} // namespace qelmar::persistence
