// A game folder on disk with the engine's file lookup over it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_writer.h"
#include "diagnostics/reporter.h"
#include "resources/files.h"
#include "support/process.h"
#include "writer/pack_writer.h"

namespace qelmar::resources {

inline std::vector<uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

inline std::vector<uint8_t> deflate(std::span<const uint8_t> data) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, data.data(), uLong(data.size()));
    out.resize(size);
    return out;
}

// An image container; method 1 splits the pixels at `split` bytes into two streams.
inline std::vector<uint8_t> qcg(int32_t width, int32_t height, uint32_t method,
                                const std::vector<uint8_t>& pixels, size_t split = 0) {
    std::vector<uint8_t> part1, part2;
    if (method == 1) {
        part1 = deflate(std::span(pixels).first(split));
        part2 = deflate(std::span(pixels).subspan(split));
    }
    ByteWriter w;
    w.text(std::string_view("QCG\0", 4));
    w.i32(width);
    w.i32(height);
    w.u32(0);
    w.u32(method);
    w.zeros(12);
    w.u32(uint32_t(split));
    w.u32(uint32_t(part1.size()));
    w.zeros(8);
    w.u32(uint32_t(pixels.size() - split));
    w.u32(uint32_t(part2.size()));
    if (method == 0) w.bytes(pixels);
    w.bytes(part1);
    w.bytes(part2);
    return std::move(w.data());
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
