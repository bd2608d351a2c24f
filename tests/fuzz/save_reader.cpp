// Fuzz target: save images as LOAD reads them and as SAVE merges into them. Every block is
// restored into a fixed set of variables and layers; a restore may change only what the block
// names, and never the shape of a variable. A merge either fails and leaves the image as it was,
// or gives an image whose new blocks read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "persistence/restore.h"
#include "persistence/save_data.h"
#include "script/variables.h"
#include "support/fake_layers.h"

namespace {

using namespace qelmar;
using namespace qelmar::persistence;

// Names the line of a failed check: the fuzzer's stack shows only the target.
void check(bool condition, int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "save_reader: check on line %d failed\n", line);
    std::abort();
}

script::Variables make_variables() {
    script::Variables vars;
    vars.reset(5); // a small table: copying it is most of a run's work
    auto declare = [&](int32_t n, uint8_t type, std::vector<int32_t> dims) {
        script::Variable& v = vars.at(n);
        v.dimension_count = int8_t(dims.size());
        for (size_t k = 0; k < dims.size(); ++k) v.dimensions[k] = dims[k];
        if (type == script::kInteger) vars.fill_integer(n, 1);
        if (type == script::kReal) vars.fill_real(n, 1);
        if (type == script::kString) vars.fill_text(n, "1");
    };
    declare(1, script::kInteger, {});
    declare(2, script::kInteger, {4});
    declare(3, script::kString, {3});
    declare(4, script::kReal, {2, 2});
    return vars;
}

bool same_shape(const script::Variable& a, const script::Variable& b) {
    return a.type == b.type && a.dimension_count == b.dimension_count &&
           a.dimensions == b.dimensions && a.integers.size() == b.integers.size() &&
           a.reals.size() == b.reals.size() && a.texts.size() == b.texts.size();
}
bool same_values(const script::Variable& a, const script::Variable& b) {
    return a.integers == b.integers && a.reals == b.reals && a.texts == b.texts;
}

// Restores one block the ways LOAD can and checks what changed.
void restore(const StoredBlock& block, int number, Inflater& inflater, SaveData& data) {
    static const script::Variables before = make_variables();
    script::Variables vars = before;
    test::FakeLayers layers;
    layers.add("bg", 1, 1, false);
    if (number == kSlotArchiveBlock) {
        restore_memory_slots(inflater, block, data.memory_slots());
    } else if (block.header.kind == kGroupBlock) {
        restore_group(inflater, block, vars);
    } else if (block.header.kind == kPictureBlock) {
        Outcome o = restore_picture(inflater, block, layers, "bg");
        const auto& layer = layers.layers["bg"];
        check(o.ok() || layer.recreated == 0);
        check(size_t(layer.picture.width) * size_t(layer.picture.height) * 4 ==
              layer.picture.bytes.size());
    } else {
        // A whole variable, then one element: nothing else may change.
        for (int32_t target : {2, 3}) {
            restore_variable(inflater, block, vars, {target, true, 0});
            restore_variable(inflater, block, vars, {target, false, 2});
        }
        for (int32_t n = 0; n < int32_t(vars.size()); ++n)
            if (n != 2 && n != 3) check(same_values(vars.at(n), before.at(n)));
    }
    for (int32_t n = 0; n < int32_t(vars.size()); ++n) check(same_shape(vars.at(n), before.at(n)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    MemorySource source(image);
    // Kept from run to run: setting up its zlib streams costs more than most runs.
    static SaveData saves;
    saves.discard();
    for (auto& slot : saves.memory_slots()) slot.clear();
    for (int number = 1; number <= kBlockCount; ++number) {
        // Only blocks the directory names get further than the directory.
        size_t entry = kFileHeaderSize + 4 * size_t(number - 1);
        if (size >= entry + 4 && load_le32(data + entry) == 0) continue;
        StoredBlock block;
        if (read_block(source, number, block).ok()) restore(block, number, saves.inflater(), saves);
    }

    // Merging two blocks into the image.
    static const script::Variables fresh = make_variables();
    script::Variables vars = fresh;
    saves.prepare_variable(2, vars.at(2), 2, true, 0);
    saves.prepare_variable(7, vars.at(3), 3, false, 1);
    std::vector<uint8_t> merged = image;
    if (!saves.merge_into(merged).ok()) {
        check(merged == image);
        return 0;
    }
    MemorySource result(merged);
    for (int number : {2, 7}) {
        StoredBlock block;
        check(read_block(result, number, block).ok());
        check(restore_variable(saves.inflater(), block, vars, {number == 2 ? 2 : 3, number == 2, 1})
                  .ok());
    }
    return 0;
}
