// Fuzz target: a packed executable as the engine reads it: the resources of a Windows image or the
// trailer of a qelmar one, the header of the appended data, then the survey of the appended pack
// and the reads of the files a start-up reads from it. The bytes live in a memory file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "common/run_state.h"
#include "diagnostics/reporter.h"
#include "format/compiled_file_names.h"
#include "resources/executable.h"
#include "resources/files.h"

using namespace qelmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = ::memfd_create("executable", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        auto found = resources::read_executable_resources(path);
        auto appended = found && found->appended_offset
                            ? resources::read_appended_data(path, *found->appended_offset)
                            : resources::AppendedData{};
        if (appended.packed) {
            RunState run;
            diagnostics::Reporter reporter(run);
            reporter.set_printing(false);
            resources::Files files(reporter);
            files.set_game_folder("/nonexistent-game-folder");
            files.set_packed_executable(path, "game", appended.pack_base);
            if (files.survey_packs() == 0) {
                for (const char* name : {compiled_files::kConfiguration, compiled_files::kLabels}) {
                    resources::LookupRecord record;
                    std::vector<uint8_t> bytes;
                    if (files.lookup(record, name, false) == resources::Found::Yes)
                        files.read(record, name, bytes);
                }
            }
        }
    }
    ::close(fd);
    return 0;
}
