// Where the file commands may act: inside the game folder and inside the save folder. Names are
// the engine's (Shift-JIS, "\" or "/"): relative to the game folder, or absolute paths that lie
// in one of the two folders (as scripts build them from the folder system variables). A name
// whose ".." leads out of them, or an absolute path elsewhere, is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::persistence {

inline constexpr int kOutsideFolders = 102150; // with the command's name and the name

class FileScope {
  public:
    // `save_folder` in the engine's form; a relative one lies inside the game folder.
    FileScope(const std::filesystem::path& game_folder, std::string_view save_folder);

    // The path on disk of a name inside the folders (existing components found without regard
    // to case), or nothing when the name leaves them.
    std::optional<std::filesystem::path> resolve(std::string_view name) const;

  private:
    struct Folder {
        std::filesystem::path path;
        std::vector<std::string> components; // of the absolute path, in UTF-8
    };
    std::vector<Folder> folders_;
};

} // namespace qelmar::persistence
