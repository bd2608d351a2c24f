// Writing prepared blocks: new save images, merging into existing ones, memory save slots.
#include <numeric>

#include "fixture.h"

namespace qelmar::test {
namespace {

using namespace persistence;

// Blocks whose bodies are the variable blocks of single integers.
struct Blocks : VariableTable {
    // Collects prepared blocks until merge_into writes them or discard drops them.
    SaveData data;
    Blocks() { declare(1000, script::kInteger); }
    // Prepares `block` holding `value`; returns the body the separate writer makes of it.
    Bytes prepare(int block, int64_t value) {
        // The value is set before prepare_variable, and bodies prepared one after another differ
        // (10, then 20), so each body is captured when prepared, not at merge.
        vars.at(1000).integers = {value};
        EXPECT_TRUE(data.prepare_variable(block, vars.at(1000), 1000, true, 0).ok());
        return saves::body(0, 1000, saves::integers({}, {value}));
    }
    Outcome merge(Bytes& image) {
        Outcome o = data.merge_into(image);
        // Discarding after every merge, whatever its outcome, leaves only blocks prepared since,
        // so each merge writes just the newest ones.
        data.discard();
        return o;
    }
};

TEST(SaveMerge, NewBlocksAreAppendedAndSavedAgainInPlace) {
    Blocks b;
    Bytes image;
    Bytes one = b.prepare(1, 10), two = b.prepare(2, 20);
    ASSERT_TRUE(b.merge(image).ok());
    EXPECT_EQ(image, saves::save_file({{1, one}, {2, two}}));
    Bytes before = image;
    Bytes three = b.prepare(3, 30);
    ASSERT_TRUE(b.merge(image).ok());
    // Appending keeps every byte of the records that were there.
    EXPECT_TRUE(std::equal(before.begin() + 4112, before.end(), image.begin() + 4112));
    EXPECT_EQ(image, saves::save_file({{1, one}, {2, two}, {3, three}}));
    Bytes two_again = b.prepare(2, 22);
    ASSERT_TRUE(b.merge(image).ok());
    // Saving block 2 again with a new value yields the same bytes as a fresh file in order 1, 2,
    // 3, so the record is rewritten where it stood.
    EXPECT_EQ(image, saves::save_file({{1, one}, {2, two_again}, {3, three}}));
}

TEST(SaveMerge, ReplacingKeepsTheRecordsInTheirOrderAndAppendsTheRest) {
    Blocks b;
    Bytes five = saves::body(0, 1000, saves::integers({}, {5}));
    Bytes one = saves::body(0, 1000, saves::integers({}, {1}));
    Bytes image = saves::save_file({{5, five}, {1, one}});
    Bytes new_one = b.prepare(1, 11), three = b.prepare(3, 3), two = b.prepare(2, 2);
    ASSERT_TRUE(b.merge(image).ok());
    // Prepared in the order 1, 3, 2: the existing 5 and 1 keep their places, 1 taking its new
    // body, and the new blocks follow in block-number order, 2 before 3.
    EXPECT_EQ(image, saves::save_file({{5, five}, {1, new_one}, {2, two}, {3, three}}));
}

TEST(SaveMerge, AppendedBlocksLoadBesideTheOldOnes) {
    Blocks b;
    Bytes image = saves::save_file({{9, saves::body(0, 1000, saves::integers({}, {9}))}});
    b.prepare(2, 2);
    b.prepare(4, 4);
    ASSERT_TRUE(b.merge(image).ok());
    Inflater inflater;
    for (int block : {9, 2, 4}) {
        StoredBlock stored;
        ASSERT_TRUE(read(image, block, stored).ok());
        ASSERT_TRUE(restore_variable(inflater, stored, b.vars, {1000, true, 0}).ok());
        // Each block holds its own number as its value, so reading 9, 2 and 4 back shows the old
        // record and both appended ones resolve.
        EXPECT_EQ(b.vars.at(1000).integers[0], block);
    }
}

// A damaged file holding two records of one block: the replaced block reads back as saved, not as
// its stale second copy, and the block beside it keeps loading.
TEST(SaveMerge, AReplacedBlockWithTwoRecordsReadsBackAsSaved) {
    Blocks b;
    auto body_of = [](int64_t v) { return saves::body(0, 1000, saves::integers({}, {v})); };
    Bytes image = saves::save_file({{2, body_of(1)}, {5, body_of(5)}, {2, body_of(3)}});
    b.prepare(2, 22);
    ASSERT_TRUE(b.merge(image).ok());
    Inflater inflater;
    for (auto [block, value] : {std::pair{2, 22}, std::pair{5, 5}}) {
        StoredBlock stored;
        ASSERT_TRUE(read(image, block, stored).ok());
        ASSERT_TRUE(restore_variable(inflater, stored, b.vars, {1000, true, 0}).ok());
        EXPECT_EQ(b.vars.at(1000).integers[0], value);
    }
}

TEST(SaveMerge, ImagesThatCannotBeMergedStayAsTheyWere) {
    Bytes body = saves::body(0, 1000, saves::integers({}, {1}));
    Bytes good = saves::save_file({{1, body}});
    // Copies the good image with bytes written over it from offset at.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + ptrdiff_t(at));
        return b;
    };
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes short_directory(good.begin(), good.begin() + 100);
    struct Case {
        const char* what;
        Bytes image;
        int block; // the block prepared
        int code;
        Message message;
    };
    // Offsets into the image: 0 the magic, 4 the version, 24 a directory field, 4112 the first
    // record's number, little-endian so {1, 4, 0, 0} is 1025; the last three cases prepare block
    // 1, the block already present, so the merge must replace it.
    const Case cases[] = {
        {"another magic", with(0, {'Q', 'M', 'S', 'X'}), 2, kNotSaveFile, Message::None},
        {"another version", with(4, {0xDF, 0x01}), 2, kWrongVersion, Message::None},
        {"no room for the directory", short_directory, 2, kNotSaveFile, Message::None},
        {"a directory entry past the end", with(24, {0xFF, 0xFF, 0, 0}), 2, kNotSaveFile,
         Message::None},
        {"a record numbered 0, replaced", with(4112, {0, 0, 0, 0}), 1, 0, Message::BadBlockNumber},
        {"a record numbered 1025, replaced", with(4112, {1, 4, 0, 0}), 1, 0,
         Message::BadBlockNumber},
        {"a truncated record, replaced", truncated, 1, kNotSaveFile, Message::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Blocks b;
        b.prepare(c.block, 7);
        Bytes image = c.image;
        Outcome o = b.data.merge_into(image);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(image, c.image);
        // Neither the image nor the prepared blocks change on failure, so the same write can be
        // tried again.
        EXPECT_TRUE(b.data.prepared(c.block)); // a failed write leaves the blocks prepared
    }
}

TEST(MemorySlots, HoldBlocks1To1023AndTakeTheBlocksAway) {
    Blocks b;
    Bytes one = b.prepare(1, 1), last = b.prepare(1023, 1023);
    b.prepare(1024, 0);
    b.data.write_memory_slot(3);
    // A memory slot holds a whole save image of blocks 1 and 1023; block 1024, though prepared, is
    // not in it.
    EXPECT_EQ(Bytes(b.data.memory_slot(3).begin(), b.data.memory_slot(3).end()),
              saves::save_file({{1, one}, {1023, last}}));
    // Writing the slot unprepares every block, 1024 included.
    for (int block : {1, 1023, 1024}) EXPECT_FALSE(b.data.prepared(block));
}

} // namespace
} // namespace qelmar::test
