// The pack format: the name-length table, the entry table, entry reads with checksum and repair.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "format/pack_format.h"
#include "resources/pack_file.h"
#include "support/process.h"
#include "writer/pack_writer.h"

namespace qelmar::resources {
namespace {
namespace pf = pack_format;

// Every possible length passes through kNameLengthTable, which is the identity except for ten
// swapped pairs. encode_name_length stores 255 minus the table value, and the loop checks that
// decode_name_length inverts this for all 256 lengths.
TEST(PackNameLengths, TableIsTheIdentityWithTenPairsExchanged) {
    const std::pair<int, int> pairs[] = {{9, 11},  {12, 16}, {13, 19}, {17, 25}, {21, 27},
                                         {28, 30}, {32, 35}, {38, 41}, {44, 47}, {46, 50}};
    std::array<int, 256> expected;
    for (int i = 0; i < 256; ++i) expected[size_t(i)] = i;
    for (auto [a, b] : pairs) std::swap(expected[size_t(a)], expected[size_t(b)]);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(pf::kNameLengthTable[size_t(i)], expected[size_t(i)]);
    // A name of 9 bytes is stored as 255 - 11 = 244; one of 10 bytes as 245.
    EXPECT_EQ(pf::encode_name_length(9), 244);
    EXPECT_EQ(pf::decode_name_length(244), 9u);
    // Ten is in no pair, so the table maps it to itself and it is stored as 255 - 10 = 245.
    EXPECT_EQ(pf::encode_name_length(10), 245);
    for (int length = 0; length < 256; ++length)
        EXPECT_EQ(pf::decode_name_length(pf::encode_name_length(uint8_t(length))), size_t(length));
}

// Each byte takes the low 8 bits of a seeded mt19937, so the same seed always gives the same
// bytes; data like this does not shrink under deflate.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Data that deflates to about half its size.
std::vector<uint8_t> text_bytes(size_t n, uint32_t seed = 3) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    // Only the 16 letters from 'a' to 'p' occur, which makes the data compressible.
    for (auto& b : v) b = uint8_t('a' + rng() % 16);
    return v;
}

// A pack written to a temporary file, its entries decoded.
struct PackOnDisk {
    // The folder owns the temporary pack file for the object's lifetime.
    test::TempFolder folder;
    writer::WrittenPack written;
    std::vector<PackEntry> entries;

    // `damage` changes the image before it is written: (bytes, data position of the first file).
    PackOnDisk(const std::vector<writer::PackFile>& files, writer::PackOptions options = {},
               const std::function<void(std::vector<uint8_t>&, size_t)>& damage = {}) {
        written = writer::write_pack(files, options);
        ByteReader r(written.bytes);
        // In the header, the entry count sits at offset 8 and the table size at offset 12; the
        // entry table starts right after the 32-byte header.
        r.seek(8);
        uint32_t count = r.u32(), table_size = r.u32();
        // The result is dereferenced without a check, since a pack produced by write_pack is
        // expected to decode.
        entries = *decode_entry_table(std::span(written.bytes).subspan(32, table_size), count);
        // Damage is applied after decoding, so entries keep the descriptors of the undamaged pack.
        if (damage) damage(written.bytes, size_t(written.data_positions[0]));
        test::write_bytes(path(), written.bytes);
    }
    std::filesystem::path path() const { return folder / "test.qpf"; }
    EntryStatus read(size_t i, std::vector<uint8_t>& out, bool* repaired = nullptr) {
        // Each read opens the pack again, so it sees the bytes that were written to disk, damage
        // included.
        auto pack = PackHandle::open(path());
        return read_entry_data(*pack, entries[i].descriptor, out, repaired);
    }
};

TEST(PackEntries, TableDecodesNamesTypesAndDescriptors) {
    PackOnDisk pack(
        {{"qmbin\\qmcfg.qbn", 0, text_bytes(3000)}, {"cg\\bg01.png", 2, random_bytes(100, 1)}});
    ASSERT_EQ(pack.entries.size(), 2u);
    EXPECT_EQ(pack.entries[0].name, "qmbin\\qmcfg.qbn");
    EXPECT_EQ(pack.entries[0].hash, murmur2(std::string_view("qmbin\\qmcfg.qbn")));
    EXPECT_EQ(pack.entries[0].descriptor.compression, pf::kZlib);
    EXPECT_EQ(pack.entries[0].descriptor.unpacked_size, 3000u);
    // The first entry's length byte follows the header and the hash.
    EXPECT_EQ(pack.entries[0].position, 36u);
    // The descriptor follows the length byte, the 15 bytes of "qmbin\qmcfg.qbn" and one more byte:
    // 36 + 1 + 15 + 1 = 53.
    EXPECT_EQ(pack.entries[0].descriptor_position, 36u + 1 + 15 + 1);
    EXPECT_EQ(pack.entries[1].name, "cg\\bg01.png");
    EXPECT_EQ(pack.entries[1].type_code, 2);
    EXPECT_EQ(pack.entries[1].descriptor.compression, pf::kStored); // random data does not shrink
    for (size_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> out;
        EXPECT_EQ(pack.read(i, out), EntryStatus::Ok);
    }
}

TEST(PackEntries, TablesThatRunPastTheirEndAreRefused) {
    auto table = writer::write_pack({{"a.png", 2, {1, 2, 3}}, {"bb.png", 2, {4}}}).bytes;
    // Each entry takes 27 bytes plus its name, so the two entries span (27 + 5) + (27 + 6) = 65
    // bytes after the header.
    std::vector<uint8_t> entries(table.begin() + 32, table.begin() + 32 + (27 + 5) + (27 + 6));
    EXPECT_TRUE(decode_entry_table(entries, 2));
    EXPECT_FALSE(decode_entry_table(entries, 3)); // more entries than the table holds
    // Cutting 1, 5 or 20 bytes off the end leaves the second entry, or its name, incomplete.
    for (size_t cut : {size_t(1), size_t(5), size_t(20)})
        EXPECT_FALSE(decode_entry_table(std::span(entries).first(entries.size() - cut), 2)) << cut;
    // A length byte that stands for a name longer than the rest of the table.
    entries[4] = pf::encode_name_length(255);
    EXPECT_FALSE(decode_entry_table(entries, 1));
}

// Stored entries are split into 1024-byte blocks, so 5000 bytes give four full blocks and one of
// 904. Repair records restore any single damaged block, but not two, and without repair records
// nothing is restored.
TEST(PackEntries, OneDamagedBlockIsRepairedTwoAreNot) {
    const auto data = random_bytes(5000, 7); // five blocks, the last one 904 bytes
    struct Case {
        std::vector<std::pair<size_t, size_t>> damage; // offset, length
        bool repair_records;
        EntryStatus expected;
    } cases[] = {
        {{{1024, 1}}, true, EntryStatus::Ok},               // first byte of block 1
        {{{2100, 900}}, true, EntryStatus::Ok},             // most of block 2
        {{{4999, 1}}, true, EntryStatus::Ok},               // the short last block
        {{{10, 1}, {3000, 1}}, true, EntryStatus::Damaged}, // two blocks
        {{{10, 1}}, false, EntryStatus::Damaged},           // no parity data
    };
    for (const auto& c : cases) {
        writer::PackOptions options;
        options.compression = writer::Compression::Stored;
        options.repair_records = c.repair_records;
        // Offsets are counted from the start of the first file's data, and every damaged byte is
        // XORed with 0xA5.
        auto damage = [&](std::vector<uint8_t>& bytes, size_t start) {
            for (auto [offset, length] : c.damage)
                for (size_t k = 0; k < length; ++k) bytes[start + offset + k] ^= 0xA5;
        };
        PackOnDisk pack({{"a.bin", 0, data}}, options, damage);
        std::vector<uint8_t> out;
        bool repaired = false;
        EXPECT_EQ(pack.read(0, out, &repaired), c.expected) << c.damage[0].first;
        if (c.expected == EntryStatus::Ok) {
            EXPECT_TRUE(repaired);
            EXPECT_EQ(out, data);
        }
    }
}

// Repair works on the stored, compressed bytes before they are inflated, so one damaged block
// still inflates to the original data. Offsets 700 and 1800 lie in blocks 0 and 1.
TEST(PackEntries, DamagedZlibStreamInflatesAfterTheRepair) {
    const auto data = text_bytes(60000);
    writer::PackOptions options;
    options.compression = writer::Compression::Zlib;
    for (bool two_blocks : {false, true}) {
        PackOnDisk pack({{"s.txt", 0, data}}, options,
                        [&](std::vector<uint8_t>& bytes, size_t start) {
                            bytes[start + 700] ^= 0xFF;
                            if (two_blocks) bytes[start + 1800] ^= 0xFF;
                        });
        // A stored size above 2048 bytes guarantees that offset 1800 is inside the compressed data
        // and in a second block.
        ASSERT_GT(pack.written.stored_sizes[0], 2048u);
        std::vector<uint8_t> out;
        bool repaired = false;
        if (two_blocks) {
            EXPECT_EQ(pack.read(0, out), EntryStatus::Damaged);
        } else {
            EXPECT_EQ(pack.read(0, out, &repaired), EntryStatus::Ok);
            EXPECT_TRUE(repaired);
            EXPECT_EQ(out, data);
        }
    }
}

// Descriptors that point outside the pack or hold sizes no buffer can take are refused before
// anything is allocated.
TEST(PackEntries, ImpossibleDescriptorsAreRefused) {
    // Letter data of 4000 bytes shrinks, so the writer picks zlib, as the next assertion requires.
    PackOnDisk pack({{"a.bin", 0, text_bytes(4000)}});
    const DataDescriptor good = pack.entries[0].descriptor;
    ASSERT_EQ(good.compression, pf::kZlib);
    struct Case {
        const char* what;
        std::function<void(DataDescriptor&)> change;
        EntryStatus expected;
    } cases[] = {
        {"position past the end", [](DataDescriptor& d) { d.data_position = 1u << 30; },
         EntryStatus::Damaged},
        {"position near 2^64", [](DataDescriptor& d) { d.data_position = ~uint64_t(0) - 2; },
         EntryStatus::Damaged},
        {"stored size past the end", [](DataDescriptor& d) { d.stored_size += 5000; },
         EntryStatus::Damaged},
        {"unpacked size 2^31", [](DataDescriptor& d) { d.unpacked_size = 0x80000000u; },
         EntryStatus::TooLarge},
        {"unpacked size 2^32 - 1", [](DataDescriptor& d) { d.unpacked_size = 0xFFFFFFFFu; },
         EntryStatus::TooLarge},
        {"stored size 2^32 - 1", [](DataDescriptor& d) { d.stored_size = 0xFFFFFFFFu; },
         EntryStatus::TooLarge},
        {"more than deflate can give", [](DataDescriptor& d) { d.unpacked_size = 0x7FFFFFFF; },
         EntryStatus::Damaged},
        {"unknown compression", [](DataDescriptor& d) { d.compression = 2; },
         EntryStatus::BadCompression},
        {"unpacked size too small", [](DataDescriptor& d) { d.unpacked_size = 100; },
         EntryStatus::BufferError},
        {"unpacked size too large", [](DataDescriptor& d) { d.unpacked_size += 1; },
         EntryStatus::Damaged},
        {"stored raw bytes past the end",
         [](DataDescriptor& d) {
             d.compression = 0;
             d.unpacked_size = 100000;
         },
         EntryStatus::Damaged},
    };
    for (const auto& c : cases) {
        // Every case starts again from the good descriptor, so changes from earlier cases do not
        // add up.
        DataDescriptor d = good;
        c.change(d);
        // Each case opens its own handle on the undamaged pack.
        auto handle = PackHandle::open(pack.path());
        std::vector<uint8_t> out;
        EXPECT_EQ(read_entry_data(*handle, d, out), c.expected) << c.what;
    }
}

} // namespace
} // namespace qelmar::resources
