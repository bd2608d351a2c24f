// Reading every entry of a pack through the engine's file lookup (index search, name check,
// descriptor, read, checksum or inflation, copy), side by side with zlib's uncompress of the same
// entries alone (memcpy for stored entries).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "common/byte_reader.h"
#include "format/pack_format.h"
#include "diagnostics/reporter.h"
#include "resources/disk.h"
#include "resources/files.h"
#include "resources/pack_file.h"
#include "writer/pack_writer.h"

namespace {
namespace fs = std::filesystem;
using namespace qelmar;

// A pack of a few hundred of the system's pictures, sounds and texts, in a temporary game folder.
struct SamplePack {
    // A temporary directory holding data.qpf; the destructor removes it.
    fs::path folder;
    std::vector<std::string> names;
    // The decoded entry table, in table order; stored[i] holds the bytes of entries[i].
    std::vector<resources::PackEntry> entries;
    std::vector<std::vector<uint8_t>> stored; // each entry's stored bytes
    // The sum of the packed files' original sizes, reported as bytes processed.
    size_t unpacked_bytes = 0;

    SamplePack() {
        std::vector<writer::PackFile> files;
        const std::vector<std::string> extensions = {".png", ".jpg", ".gif",  ".wav", ".ogg",
                                                     ".svg", ".txt", ".html", ".xml"};
        // At most 16 MiB in total, 256 KiB per file and 300 files; a file over a size limit is
        // skipped, and the walk goes on.
        size_t budget = 16 << 20;
        std::error_code ec;
        // Directories whose permission is denied are skipped; any other iteration error sets ec
        // and ends the walk.
        for (fs::recursive_directory_iterator
                 it("/usr/share", fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end && files.size() < 300; it.increment(ec)) {
            std::error_code type_ec;
            std::string ext = it->path().extension().string();
            if (!it->is_regular_file(type_ec) ||
                std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
                continue;
            // Names run f0, f1, … numbered by files.size(), so they stay unique and gapless even
            // when files are skipped.
            writer::PackFile f{"f" + std::to_string(files.size()) + ext, 0, {}};
            if (!resources::read_file(it->path(), f.data) || f.data.size() > (256u << 10) ||
                f.data.size() > budget)
                continue;
            budget -= f.data.size();
            unpacked_bytes += f.data.size();
            names.push_back(f.name);
            files.push_back(std::move(f));
        }
        // mkdtemp replaces the XXXXXX in place, so it writes into templ's own buffer, and folder
        // gets the created path.
        std::string templ = (fs::temp_directory_path() / "qelmar-bench-XXXXXX").string();
        folder = ::mkdtemp(templ.data());
        auto pack = writer::write_pack(files);
        std::FILE* out = std::fopen((folder / "data.qpf").c_str(), "wb");
        std::fwrite(pack.bytes.data(), 1, pack.bytes.size(), out);
        std::fclose(out);
        // The entry count and the table length are read little-endian from bytes 8 and 12, and the
        // table is decoded from byte 32 onward.
        uint32_t count = load_le32(pack.bytes.data() + 8),
                 table = load_le32(pack.bytes.data() + 12);
        entries = *resources::decode_entry_table(std::span(pack.bytes).subspan(32, table), count);
        for (const auto& e : entries) {
            const auto& d = e.descriptor;
            // zlib entries copy stored_size bytes from data_position and all others copy
            // unpacked_size, which keeps stored in step with entries by index.
            size_t n = d.compression == pack_format::kZlib ? d.stored_size : d.unpacked_size;
            stored.emplace_back(pack.bytes.begin() + ptrdiff_t(d.data_position),
                                pack.bytes.begin() + ptrdiff_t(d.data_position + n));
        }
    }
    // The folder is removed when the function-local static is destroyed at exit.
    ~SamplePack() { fs::remove_all(folder); }
};

SamplePack& sample() {
    static SamplePack pack;
    return pack;
}

// Argument 0 runs the default lookup order; argument 1 sets packed-executable order.
void BM_EngineReadsEveryEntry(benchmark::State& state) {
    SamplePack& pack = sample();
    RunState run;
    diagnostics::Reporter reporter(run);
    resources::Files files(reporter);
    files.set_game_folder(pack.folder);
    // Argument 1: packed-executable order (packs before loose files, so no disk test per name).
    if (state.range(0)) files.set_packed_executable(pack.folder / "data.qpf", "data", 0);
    // The packs must be surveyed before any lookup; a failed survey marks the run with an error.
    if (files.survey_packs() != 0) state.SkipWithError("survey failed");
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (const std::string& name : pack.names) {
            resources::LookupRecord record;
            // Each name must be found, come from the pack and read in full; any other result marks
            // the run with an error.
            if (files.lookup(record, name, true) != resources::Found::Yes ||
                record.source != resources::Source::Pack ||
                files.read(record, name, out) != resources::ReadOutcome::Ok)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pack.unpacked_bytes));
    // The files counter reports how many entries each iteration reads.
    state.counters["files"] = double(pack.names.size());
}

void BM_ZlibUncompressAlone(benchmark::State& state) {
    SamplePack& pack = sample();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (size_t i = 0; i < pack.entries.size(); ++i) {
            const auto& d = pack.entries[i].descriptor;
            // out is resized to each entry's unpacked size; zlib entries inflate into it, and
            // stored ones are copied.
            out.resize(d.unpacked_size);
            if (d.compression == pack_format::kZlib) {
                uLongf length = d.unpacked_size;
                ::uncompress(out.data(), &length, pack.stored[i].data(),
                             uLong(pack.stored[i].size()));
            } else {
                std::memcpy(out.data(), pack.stored[i].data(), out.size());
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pack.unpacked_bytes));
}

// Arg(0) and Arg(1) give two runs, one for each lookup order.
BENCHMARK(BM_EngineReadsEveryEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
