// A game folder on disk with the engine's file lookup over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/reporter.h"
#include "resources/files.h"
#include "support/process.h"
#include "writer/pack_writer.h"

namespace qelmar::resources {

inline std::vector<uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

struct GameFolder {
    test::TempFolder folder;
    RunState run;
    diagnostics::Reporter reporter{run};
    Files files{reporter};

    GameFolder() { files.set_game_folder(folder.path()); }

    // Writes a pack (relative path with "/") made of the files.
    writer::WrittenPack pack(const std::string& path, const std::vector<writer::PackFile>& entries,
                             const writer::PackOptions& options = {}) const {
        auto written = writer::write_pack(entries, options);
        test::write_bytes(folder / path, written.bytes);
        return written;
    }
    void loose(const std::string& path, std::string_view content) const {
        test::write_bytes(folder / path, bytes_of(content));
    }

    // Looks a (normalised) name up and reads it; "" when it cannot be found or read.
    std::string read(std::string_view name) {
        LookupRecord record;
        std::vector<uint8_t> out;
        if (files.lookup(record, name, true) != Found::Yes || files.read(record, name, out) != ReadOutcome::Ok)
            return "";
        return {out.begin(), out.end()};
    }
};

} // namespace qelmar::resources
