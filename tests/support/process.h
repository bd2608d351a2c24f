// Running a program from a test: its exit status and what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qelmar::test {

struct ProcessResult {
    int exit_status = -1; // -1 when it did not end normally
    std::string out, err;
};

// Runs argv (no shell) with the given working folder ("" keeps ours); optional environment
// additions "NAME=VALUE" (each replaces a variable of the same name; "NAME=" empties it).
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::filesystem::path& cwd = {},
                          const std::vector<std::string>& env = {});

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::string read_text(const std::filesystem::path& path);

} // namespace qelmar::test
