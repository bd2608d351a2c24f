// Saving and loading 10 000 variables and a 1280 × 720 layer picture, side by side with zlib
// compressing and uncompressing the same unpacked forms alone (one stream per variable and one for
// the picture, as the save file holds them).
//
//   BM_Save/qelmar  prepare the blocks, merge them into the existing save file, write it through
//                   a temporary file and a rename, without the two flushes
//   BM_Save/zlib    compress2 at level 1 of the same unpacked forms
//   BM_Save/flushed BM_Save/qelmar with the flushes (fsync of the file and of its folder)
//   BM_Load/qelmar  read the four blocks from the save file and restore them
//   BM_Load/zlib    uncompress of the same streams
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "persistence/restore.h"
#include "persistence/save_data.h"
#include "persistence/save_files.h"
#include "script/variables.h"
#include "support/fake_layers.h"

namespace {

namespace fs = std::filesystem;
using namespace qelmar;
using namespace qelmar::persistence;

constexpr int kIntegers = 6000, kReals = 2000, kTexts = 2000; // 10 000 variables, kind byte 1

struct Workload {
    script::Variables vars;
    test::FakeLayers layers;
    fs::path folder, file;
    std::vector<std::vector<uint8_t>> unpacked; // every stream's unpacked form
    std::vector<std::vector<uint8_t>> packed;

    Workload() {
        vars.reset(1000 + kIntegers + kReals + kTexts);
        std::mt19937 random(1);
        int32_t n = 1000;
        for (int k = 0; k < kIntegers; ++k, ++n)
            declare(n, script::kInteger).integers = {int64_t(random() % 1000)};
        for (int k = 0; k < kReals; ++k, ++n)
            declare(n, script::kReal).reals = {double(random()) / 7};
        for (int k = 0; k < kTexts; ++k, ++n)
            declare(n, script::kString).texts = {"flag text " + std::to_string(random() % 100000)};
        // A picture with smooth gradients and some noise, like a drawn scene.
        auto& picture = layers.add("cg", 1280, 720, true).picture;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                uint8_t* p = picture.view().at(x, y);
                p[0] = uint8_t(x / 5 + (random() & 3));
                p[1] = uint8_t(y / 3 + (random() & 3));
                p[2] = uint8_t((x + y) / 8);
                p[3] = 255;
            }

        for (int32_t v = 1000; v < n; ++v) {
            BinaryOut out;
            const SavedVariable saved = saved_whole(vars.at(v));
            saved_variable_fields(out, saved);
            unpacked.push_back(out.data());
        }
        BinaryOut out;
        const PictureHeader header{kPictureHeaderSize, 1280 * 4 * 720, "QLPA", 1, 1280, 720};
        picture_header_fields(out, header);
        out.data().insert(out.data().end(), picture.bytes.begin(), picture.bytes.end());
        unpacked.push_back(out.data());
        for (const auto& u : unpacked) packed.push_back(compress(u));

        std::string templ = (fs::temp_directory_path() / "qelmar-bench-XXXXXX").string();
        folder = ::mkdtemp(templ.data());
        file = folder / "bench.sd";
    }
    ~Workload() { fs::remove_all(folder); }

    script::Variable& declare(int32_t n, uint8_t type) {
        script::Variable& v = vars.at(n);
        v.kind = 1;
        v.type = type;
        v.element_count = 1;
        return v;
    }

    static std::vector<uint8_t> compress(const std::vector<uint8_t>& in) {
        uLongf size = compressBound(uLong(in.size()));
        std::vector<uint8_t> out(size);
        compress2(out.data(), &size, in.data(), uLong(in.size()), 1);
        out.resize(size);
        return out;
    }

    void save(SaveData& data, bool flush) {
        PictureView picture;
        layers.find("cg", picture);
        data.prepare_group(1, vars, 1, script::kInteger);
        data.prepare_group(2, vars, 1, script::kReal);
        data.prepare_group(3, vars, 1, script::kString);
        data.prepare_picture(4, picture);
        if (!write_save_file(data, file, false, flush).ok()) std::abort();
        data.discard();
    }
};

Workload& workload() {
    static Workload w;
    return w;
}

void save_loop(benchmark::State& state, bool flush) {
    Workload& w = workload();
    SaveData data;
    w.save(data, flush); // the file exists: every save merges into it
    for (auto _ : state) w.save(data, flush);
}
void BM_Save_qelmar(benchmark::State& state) {
    save_loop(state, false);
}
void BM_Save_flushed(benchmark::State& state) {
    save_loop(state, true);
}

void BM_Save_zlib(benchmark::State& state) {
    Workload& w = workload();
    for (auto _ : state)
        for (const auto& u : w.unpacked) benchmark::DoNotOptimize(Workload::compress(u));
}

void BM_Load_qelmar(benchmark::State& state) {
    Workload& w = workload();
    SaveData data;
    w.save(data, false);
    for (auto _ : state) {
        FileSource source;
        if (source.open(w.file) != 0) std::abort();
        for (int block = 1; block <= 4; ++block) {
            StoredBlock stored;
            if (!read_block(source, block, stored).ok()) std::abort();
            Outcome o = block == 4 ? restore_picture(data.inflater(), stored, w.layers, "cg")
                                   : restore_group(data.inflater(), stored, w.vars);
            if (!o.ok()) std::abort();
        }
    }
}

void BM_Load_zlib(benchmark::State& state) {
    Workload& w = workload();
    std::vector<uint8_t> out;
    for (auto _ : state)
        for (size_t k = 0; k < w.packed.size(); ++k) {
            out.resize(w.unpacked[k].size());
            uLongf size = uLongf(out.size());
            uncompress(out.data(), &size, w.packed[k].data(), uLong(w.packed[k].size()));
            benchmark::DoNotOptimize(out.data());
        }
}

} // namespace

BENCHMARK(BM_Save_qelmar)->Name("BM_Save/qelmar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_zlib)->Name("BM_Save/zlib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_flushed)->Name("BM_Save/flushed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_qelmar)->Name("BM_Load/qelmar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_zlib)->Name("BM_Load/zlib")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
