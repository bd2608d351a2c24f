/*
 * Decides whether an engine name lies inside the game folder or an absolute save folder and maps
 * it to a path on disk. The constructor records each folder's normalized absolute path and its
 * components; resolve first folds "." and ".." lexically, sends relative names to the game folder,
 * and matches absolute names component by component against each folder's prefix, game folder
 * first.
 */
#include "persistence/file_scope.h"

#include <cctype>

#include "common/sjis.h"
#include "resources/disk.h"

namespace qelmar::persistence {
namespace fs = std::filesystem;

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> components_of(const fs::path& absolute) {
    std::vector<std::string> parts;
    for (const fs::path& part : absolute.relative_path())
        if (!part.empty() && part != ".") parts.push_back(part.string());
    return parts;
}

// The name's components with "." and ".." taken lexically; nothing when ".." climbs above its
// start.
std::optional<std::vector<std::string>> lexical_components(std::string_view name) {
    std::vector<std::string> parts;
    for (const std::string& component : resources::split_logical_name(name)) {
        if (component == ".") continue;
        if (component == "..") {
            // A ".." with nothing left to remove refuses the name: a\..\b gives b, while a\..\..
            // gives nothing.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(component);
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t from) {
    std::string name;
    for (size_t k = from; k < parts.size(); ++k) name += (name.empty() ? "" : "\\") + parts[k];
    return name;
}

bool same_component(const std::string& sjis, const std::string& utf8) {
    std::string a = sjis_to_utf8(sjis);
    if (a.size() != utf8.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(utf8[i]))) return false;
    return true;
}

} // namespace

FileScope::FileScope(const fs::path& game_folder, std::string_view save_folder) {
    fs::path game = fs::absolute(game_folder).lexically_normal();
    folders_.push_back({game, components_of(game)});
    // Only an absolute save folder is added; a relative one is already covered by the game folder.
    if (!save_folder.empty() && is_separator(save_folder[0])) {
        fs::path save = resources::path_on_disk("/", save_folder).lexically_normal();
        folders_.push_back({save, components_of(save)});
    }
}

std::optional<fs::path> FileScope::resolve(std::string_view name) const {
    auto parts = lexical_components(name);
    if (!parts) return std::nullopt;
    // A relative name always maps under the game folder; an empty name joins to nothing and
    // resolves to the game folder itself.
    if (name.empty() || !is_separator(name[0]))
        return resources::path_on_disk(folders_[0].path, joined(*parts, 0));
    for (const Folder& folder : folders_) {
        const auto& prefix = folder.components;
        if (parts->size() < prefix.size()) continue;
        bool inside = true;
        for (size_t k = 0; k < prefix.size() && inside; ++k)
            inside = same_component((*parts)[k], prefix[k]);
        if (inside) return resources::path_on_disk(folder.path, joined(*parts, prefix.size()));
    }
    return std::nullopt;
}

} // namespace qelmar::persistence
