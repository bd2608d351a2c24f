// Loading hostile or mismatched blocks: each gives its report or message and changes nothing.
#include "fixture.h"
#include "support/fake_layers.h"

namespace qelmar::test {
namespace {

using namespace persistence;

// Returns a copy of b with bytes written over it from offset at; the bytes must fit inside b.
Bytes patched(Bytes b, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + ptrdiff_t(at));
    return b;
}
// Little-endian, the order the patched save fields use: 481 gives {0xE1, 0x01, 0, 0}.
Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Holds values that the cases' blocks differ from (six runs 6 down to 1), so any partial restore
// shows in the comparison after each case.
struct Targets : VariableTable {
    FakeLayers layers;
    Targets() {
        declare(1000, script::kInteger, {2, 3}).integers = {1, 2, 3, 4, 5, 6};
        declare(1001, script::kString, {3}).texts = {"a", "b", "c"};
        declare(1002, script::kReal).reals = {0.5};
        layers.add("bg", 1, 1, true).picture.bytes = {9, 9, 9, 9};
    }
};

// Which restore function a case's block is handed to.
enum class Into { Variable, Element, Group, Picture, Slots };

// Code and message are both compared; most cases set one of them, the too-wide picture both.
struct Case {
    const char* what;
    Bytes file;
    Into into;
    int32_t variable;
    int code;
    Message message = Message::None;
};

// Every case file keeps its block as number 1, the block the test reads.
Bytes one_block(const Bytes& body) {
    return saves::save_file({{1, body}});
}
// Wraps a variable's unpacked bytes as a kind 0 body for variable 1000.
Bytes variable_block(const Bytes& unpacked) {
    return one_block(saves::body(0, 1000, unpacked));
}

// In the group cases the first member, 1002, is valid, so the restore must check every member
// before storing any and 1002 keeps 0.5; in the picture cases, setting the width to 1 leaves 8
// pixel bytes that no longer match 1 × 1.
std::vector<Case> cases() {
    // The unpacked variable the cases patch: the le32 at 0 is its type, at 4 its dimension count,
    // at 16 its byte count.
    Bytes six = saves::integers({2, 3}, {6, 5, 4, 3, 2, 1});
    Bytes good = variable_block(six);
    Bytes body = saves::body(0, 1000, six);
    Bytes flipped_stream = body;
    // Byte 14 of the body lies in the compressed stream (the unpacked size sits at 8), so flipping
    // it damages the stream.
    flipped_stream[14] ^= 0xFF;
    Bytes picture = saves::picture(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    // Longer than the 4096-byte limit and placed after two good texts, so a restore that stored
    // element by element would already have changed "a" and "b".
    std::string long_text(5000, 'a');
    // File offsets patched: 16 block 1's directory entry, 4112 + 8 the record's payload length; in
    // the picture, 0 the header length, 8 + 120 the width, 8 + 124 the height; in the slot
    // archive, 12 a length and 12 + 8 the stream.
    return {
        {"another magic", patched(good, 0, {'X'}), Into::Variable, 1000, kNotSaveFile},
        {"another version", patched(good, 4, le32(481)), Into::Variable, 1000, kWrongVersion},
        {"no such block", saves::save_file({{2, body}}), Into::Variable, 1000, kNoBlock},
        {"a directory entry in the directory", patched(good, 16, le32(16)), Into::Variable, 1000, 0,
         Message::LoadError},
        {"a directory entry past the end", patched(good, 16, le32(100000)), Into::Variable, 1000, 0,
         Message::LoadError},
        {"a payload past the end", patched(good, 4112 + 8, le32(100000)), Into::Variable, 1000, 0,
         Message::LoadError},
        {"a damaged stream", one_block(flipped_stream), Into::Variable, 1000, 0,
         Message::UncompressError},
        {"more unpacked bytes than the stream gives", one_block(patched(body, 8, le32(200))),
         Into::Variable, 1000, 0, Message::UncompressError},
        {"an unpacked size no stream of that length gives",
         one_block(patched(body, 8, le32(0x7FFFFFFF))), Into::Variable, 1000, 0,
         Message::UncompressError},
        {"a saved type that is none", variable_block(patched(six, 0, le32(7))), Into::Variable,
         1000, kDamaged},
        {"another type", variable_block(saves::texts({2, 3}, {"", "", "", "", "", ""})),
         Into::Variable, 1000, kTypeMismatch},
        {"nine dimensions", variable_block(patched(six, 4, le32(9))), Into::Variable, 1000,
         kDamaged},
        {"a byte count above 40 000 000", variable_block(patched(six, 16, le32(40000001))),
         Into::Variable, 1000, kTooLarge},
        {"another dimension count", variable_block(saves::integers({6}, {1, 2, 3, 4, 5, 6})),
         Into::Variable, 1000, kDimensionCount},
        {"other dimension sizes", variable_block(saves::integers({3, 2}, {1, 2, 3, 4, 5, 6})),
         Into::Variable, 1000, kDimensionSizes},
        {"dimensions for an element", variable_block(saves::integers({1}, {1})), Into::Element,
         1000, kDimensionCount},
        {"fewer values than the dimensions hold",
         variable_block(saves::integers({2, 3}, {1, 2, 3, 4, 5})), Into::Variable, 1000, kDamaged},
        {"more values than the dimensions hold", variable_block(saves::integers({}, {1, 2})),
         Into::Element, 1000, kDamaged},
        {"a text longer than 4096 bytes after good ones",
         variable_block(saves::texts({3}, {"x", "y", long_text})), Into::Variable, 1001, 0,
         Message::LongText},
        {"a text length past the data",
         variable_block(patched(saves::texts({}, {"abc"}), 12, le32(1000))), Into::Element, 1001,
         kDamaged},
        {"a group member naming no variable",
         one_block(saves::group({{1002, saves::reals({}, {2.5})}, {2000, saves::reals({}, {1})}})),
         Into::Group, 0, 108010},
        {"a group member of another type",
         one_block(saves::group({{1002, saves::reals({}, {2.5})}, {1000, saves::reals({}, {1})}})),
         Into::Group, 0, kTypeMismatch},
        {"a group member cut short",
         one_block(patched(saves::group({{1002, saves::reals({}, {2.5})}}), 16, le32(1000))),
         Into::Group, 0, 0, Message::LoadError},
        {"a picture header of 1599 bytes",
         one_block(saves::body(1, 0, patched(picture, 0, le32(1599)))), Into::Picture, 0,
         kBadPicture},
        {"a picture wider than 8192",
         one_block(saves::body(1, 0, patched(picture, 8 + 120, le32(8193)))), Into::Picture, 0,
         100010, Message::PictureTooWide},
        {"a picture without rows", one_block(saves::body(1, 0, patched(picture, 8 + 124, le32(0)))),
         Into::Picture, 0, kBadPicture},
        {"pixels that do not match the size",
         one_block(saves::body(1, 0, patched(picture, 8 + 120, le32(1)))), Into::Picture, 0,
         kBadPicture},
        {"a slot image shorter than its length",
         one_block(patched(saves::slot_archive({{1, 2, 3}}), 12, le32(100))), Into::Slots, 0, 0,
         Message::LoadError},
        {"a slot image that does not inflate",
         one_block(patched(saves::slot_archive({{1, 2, 3}}), 12 + 8, {0})), Into::Slots, 0, 0,
         Message::LoadError},
    };
}

// Each case starts from fresh Targets compared with an untouched copy; when reading block 1
// already fails (magic, version, missing block, bad offsets) the read's outcome is the one
// checked.
TEST(SaveLoading, AFailedLoadChangesNothing) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        Targets t;
        Targets untouched;
        SaveData data;
        // Four bytes in slot 0 reveal a failed slot restore that cleared or replaced slots, since
        // a successful one empties slots missing from the archive.
        data.memory_slots()[0] = {4, 5, 6, 7};
        StoredBlock block;
        Outcome o = read(c.file, 1, block);
        if (o.ok()) {
            switch (c.into) {
            case Into::Variable:
                o = restore_variable(data.inflater(), block, t.vars, {c.variable, true, 0});
                break;
            case Into::Element:
                o = restore_variable(data.inflater(), block, t.vars, {c.variable, false, 1});
                break;
            case Into::Group:
                o = restore_group(data.inflater(), block, t.vars);
                break;
            case Into::Picture:
                o = restore_picture(data.inflater(), block, t.layers, "bg");
                break;
            case Into::Slots:
                o = restore_memory_slots(data.inflater(), block, data.memory_slots());
                break;
            }
        }
        EXPECT_EQ(o.code, c.code) << describe(o);
        EXPECT_EQ(o.message, c.message) << describe(o);
        for (int32_t n : {1000, 1001, 1002})
            EXPECT_TRUE(same_values(t.vars.at(n), untouched.vars.at(n))) << n;
        EXPECT_EQ(t.layers.layers["bg"].picture.bytes, untouched.layers.layers["bg"].picture.bytes);
        // A failed picture load must not remake the layer either.
        EXPECT_EQ(t.layers.layers["bg"].recreated, 0);
        EXPECT_EQ(data.memory_slot(0).size(), 4u);
    }
}

TEST(SaveLoading, ATypeMismatchNamesTheTargetsType) {
    Targets t;
    StoredBlock block;
    ASSERT_TRUE(read(variable_block(saves::reals({}, {1})), 1, block).ok());
    Inflater inflater;
    // The report carries the target's type, string, not the saved real.
    EXPECT_EQ(restore_variable(inflater, block, t.vars, {1001, true, 0}).numbers[0],
              script::kString);
}

TEST(SaveLoading, AnElementGoesIntoTheElementNamed) {
    Targets t;
    Inflater inflater;
    StoredBlock block;
    ASSERT_TRUE(read(variable_block(saves::texts({}, {"new"})), 1, block).ok());
    // Element index 2 is the third text, so only "c" is replaced.
    ASSERT_TRUE(restore_variable(inflater, block, t.vars, {1001, false, 2}).ok());
    EXPECT_EQ(t.vars.at(1001).texts, (std::vector<std::string>{"a", "b", "new"}));
    // An element outside the variable takes nothing.
    ASSERT_TRUE(restore_variable(inflater, block, t.vars, {1001, false, 3}).ok());
    EXPECT_EQ(t.vars.at(1001).texts, (std::vector<std::string>{"a", "b", "new"}));
}

TEST(SaveLoading, ALayerThatCannotBeMadeAgainIsReported) {
    Targets t;
    // The fake fails to remake the layer with code 100230 and name "ui"; restore_picture into
    // "ui/bg" must pass both through in its outcome.
    t.layers.recreate_failure = {100230, "ui"};
    Inflater inflater;
    StoredBlock block;
    ASSERT_TRUE(
        read(one_block(saves::body(1, 0, saves::picture(1, 1, {1, 2, 3, 4}))), 1, block).ok());
    Outcome o = restore_picture(inflater, block, t.layers, "ui/bg");
    EXPECT_EQ(o.code, 100230);
    EXPECT_EQ(o.name, "ui");
}

} // namespace
} // namespace qelmar::test
