// Save files on disk: their names, the save folder, and writing the prepared blocks into a save
// file so that a crash, a full disk or a power loss never costs the save that was there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "persistence/outcome.h"

namespace qelmar::persistence {

class SaveData;

inline constexpr int kNameTooLong = 102160;
inline constexpr int kNameWithFolder = 102150;
inline constexpr int kCannotCreate = 102140; // numbers[0]: the system's error number

// A save file name as a script gives it: lower-cased, "/" turned into "\", ".sd" added unless it
// ends so (in any case). Returns 0, 102160 (longer than 32 bytes) or 102150 (a folder part).
int save_file_name(std::string_view given, std::string& name);

// The path on disk of save file `name` (as `save_file_name` made it) in the save folder (the
// engine's form: Shift-JIS, backslashes, ending in "\"; relative to the game folder unless it is
// absolute). Existing folders and files are found without regard to case.
std::filesystem::path save_file_path(const std::filesystem::path& game_folder,
                                     std::string_view save_folder, std::string_view name);

// Writes every prepared block into the save file at `path`, merged into the file when it exists.
// The folder is made when missing (only its last level for the relative save folder). The new
// image is written to a temporary file in the same folder, flushed, and renamed over the old one:
// a failure or a crash leaves the old file as it was. `flush` off skips the flushes (only for
// measuring them).
Outcome write_save_file(const SaveData& data, const std::filesystem::path& path,
                        bool relative_folder, bool flush = true);

} // namespace qelmar::persistence
