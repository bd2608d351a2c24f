// Save files of the format as a separate writer lays them out (tests/support/save_writer): they
// load, and the engine's own files of the same data are the same bytes.
#include "fixture.h"
#include "persistence/restore.h"
#include "support/fake_layers.h"

namespace qelmar::test {
namespace {

using namespace persistence;

const std::string kYamada = "\x8e\x52\x93\x63"; // 山田 in Shift-JIS

// The data both sides save: variables 1000 to 1004 and a 2 × 1 picture.
struct Saved : VariableTable {
    FakeLayers layers;
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};

    Saved() {
        declare(1000, script::kInteger, {2, 3}).integers = {1, -2, 3, INT64_MIN, 5, INT64_MAX};
        declare(1001, script::kString, {3}).texts = {"a", kYamada, ""};
        declare(1002, script::kReal).reals = {-0.25};
        declare(1003, script::kInteger, {2}, 1).integers = {7, 8};
        declare(1004, script::kInteger, {}, 1).integers = {9};
        layers.add("bg", 2, 1, true).picture.bytes = pixels;
    }

    // The same blocks from the separate writer: 1 the whole array, 2 one text element, 3 the real,
    // 4 the integers of kind byte 1, 5 the picture (with our tag and alpha flag at its start).
    std::vector<std::pair<int, Bytes>> records() const {
        return {
            {1, saves::body(0, 1000, saves::integers({2, 3}, {1, -2, 3, INT64_MIN, 5, INT64_MAX}))},
            {2, saves::body(0, 1001, saves::texts({}, {kYamada}))},
            {3, saves::body(0, 1002, saves::reals({}, {-0.25}))},
            {4, saves::group(
                    {{1003, saves::integers({2}, {7, 8})}, {1004, saves::integers({}, {9})}})},
            {5, saves::body(1, 0, saves::picture(2, 1, pixels, {'Q', 'L', 'P', 'A', 1}))},
        };
    }
};

TEST(SaveCompatibility, TheEngineWritesWhatTheFormatDescribesByteForByte) {
    Saved s;
    SaveData data;
    ASSERT_TRUE(data.prepare_variable(1, s.vars.at(1000), 1000, true, 0).ok());
    ASSERT_TRUE(data.prepare_variable(2, s.vars.at(1001), 1001, false, 1).ok());
    ASSERT_TRUE(data.prepare_variable(3, s.vars.at(1002), 1002, true, 0).ok());
    ASSERT_TRUE(data.prepare_group(4, s.vars, 1, script::kInteger).ok());
    PictureView picture;
    ASSERT_EQ(s.layers.find("bg", picture).error, 0);
    ASSERT_TRUE(data.prepare_picture(5, picture).ok());
    Bytes image;
    ASSERT_TRUE(data.merge_into(image).ok());
    EXPECT_EQ(image, saves::save_file(s.records()));
}

TEST(SaveCompatibility, FilesOfTheFormatLoad) {
    Saved s;
    Bytes foreign_header(8, 0xCC); // a picture saved by another program: no alpha flag of ours
    auto records = s.records();
    records.push_back({6, saves::body(1, 0, saves::picture(2, 1, s.pixels, foreign_header))});
    Bytes file = saves::save_file(records);

    VariableTable target;
    target.declare(1000, script::kInteger, {2, 3});
    target.declare(1001, script::kString, {3}).texts = {"x", "y", "z"};
    target.declare(1002, script::kReal);
    target.declare(1003, script::kInteger, {2});
    target.declare(1004, script::kInteger);
    FakeLayers layers;
    layers.add("bg", 1, 1, false);
    Inflater inflater;
    StoredBlock b;

    ASSERT_TRUE(read(file, 1, b).ok());
    ASSERT_TRUE(restore_variable(inflater, b, target.vars, {1000, true, 0}).ok());
    EXPECT_EQ(target.vars.at(1000).integers, s.vars.at(1000).integers);
    ASSERT_TRUE(read(file, 2, b).ok());
    ASSERT_TRUE(restore_variable(inflater, b, target.vars, {1001, false, 2}).ok());
    EXPECT_EQ(target.vars.at(1001).texts, (std::vector<std::string>{"x", "y", kYamada}));
    ASSERT_TRUE(read(file, 3, b).ok());
    ASSERT_TRUE(restore_variable(inflater, b, target.vars, {1002, true, 0}).ok());
    EXPECT_EQ(target.vars.at(1002).reals, std::vector<double>{-0.25});
    ASSERT_TRUE(read(file, 4, b).ok());
    ASSERT_TRUE(restore_group(inflater, b, target.vars).ok());
    EXPECT_EQ(target.vars.at(1003).integers, (std::vector<int64_t>{7, 8}));
    EXPECT_EQ(target.vars.at(1004).integers, std::vector<int64_t>{9});

    ASSERT_TRUE(read(file, 5, b).ok());
    ASSERT_TRUE(restore_picture(inflater, b, layers, "bg").ok());
    EXPECT_EQ(layers.layers["bg"].picture.bytes, s.pixels);
    EXPECT_TRUE(layers.layers["bg"].alpha);
    ASSERT_TRUE(read(file, 6, b).ok());
    ASSERT_TRUE(restore_picture(inflater, b, layers, "bg").ok());
    EXPECT_FALSE(layers.layers["bg"].alpha);
    EXPECT_EQ(read(file, 7, b).code, kNoBlock);
}

TEST(SaveCompatibility, MemorySlotsTravelInBlock1024) {
    SaveData data;
    VariableTable t;
    t.declare(1000, script::kInteger).integers = {5};
    ASSERT_TRUE(data.prepare_variable(1, t.vars.at(1000), 1000, true, 0).ok());
    data.write_memory_slot(3);
    Bytes slot3(data.memory_slot(3).begin(), data.memory_slot(3).end());
    std::vector<Bytes> slots(500);
    slots[3] = slot3;
    ASSERT_TRUE(data.pack_memory_slots().ok());
    EXPECT_EQ(Bytes(data.body(1024).begin(), data.body(1024).end()), saves::slot_archive(slots));

    // Loading block 1024 gives slot 3 its image back and empties the slots that were empty.
    Bytes file = saves::save_file({{1024, saves::slot_archive(slots)}});
    SaveData later;
    later.memory_slots()[7] = {1, 2, 3};
    StoredBlock b;
    ASSERT_TRUE(read(file, 1024, b).ok());
    ASSERT_TRUE(restore_memory_slots(later.inflater(), b, later.memory_slots()).ok());
    EXPECT_EQ(Bytes(later.memory_slot(3).begin(), later.memory_slot(3).end()), slot3);
    EXPECT_TRUE(later.memory_slot(7).empty());
}

} // namespace
} // namespace qelmar::test
