/*
 * Builds a pack archive in memory in one pass. The table size is summed first, so each file's data
 * position, counted from the pack's first byte, is known while its entry is written. Each file is
 * stored raw or zlib-compressed. Its entry goes to the table, and its bytes go to the data area
 * followed by a repair record or a zero word. At the end, the header, table and data are joined.
 */
#include "writer/pack_writer.h"

#include <stdexcept>
#include <zlib.h>

#include "common/byte_writer.h"
#include "common/hash.h"
#include "format/pack_format.h"

namespace qelmar::writer {
namespace pf = pack_format;

std::vector<uint8_t> make_repair_record(std::span<const uint8_t> stored) {
    const size_t block = pf::kRepairBlockSize;
    // Ceiling division: 2500 stored bytes with 1024-byte blocks give 3 blocks, the last one 452
    // bytes long. Empty input gives 0 blocks and an all-zero parity.
    size_t count = (stored.size() + block - 1) / block;
    std::vector<uint8_t> parity(block, 0);
    // Byte i lands in parity slot i % block, so the parity is the XOR of all blocks, with the
    // short last block padded by zeros.
    for (size_t i = 0; i < stored.size(); ++i) parity[i % block] ^= stored[i];
    ByteWriter w;
    w.u32(uint32_t(block));
    w.u32(uint32_t(count));
    for (size_t j = 0; j < count; ++j)
        w.u16(
            uint16_t(crc32(stored.subspan(j * block, std::min(block, stored.size() - j * block)))));
    w.bytes(parity);
    return std::move(w.data());
}

namespace {

struct Stored {
    uint8_t compression;
    std::vector<uint8_t> bytes;
};

Stored store(const std::vector<uint8_t>& data, Compression compression) {
    if (compression != Compression::Stored) {
        uLongf size = compressBound(uLong(data.size()));
        std::vector<uint8_t> packed(size);
        if (compress2(packed.data(), &size, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) ==
            Z_OK) {
            packed.resize(size);
            // Zlib keeps the compressed stream even when it is larger. Auto keeps it only when it
            // is strictly smaller; otherwise the data is stored raw, as it also is when compress2
            // fails.
            if (compression == Compression::Zlib || packed.size() < data.size())
                return {pf::kZlib, std::move(packed)};
        }
    }
    return {pf::kStored, data};
}

} // namespace

WrittenPack write_pack(const std::vector<PackFile>& files, const PackOptions& options) {
    size_t table_size = 0;
    for (const PackFile& f : files) {
        if (f.name.size() > 255) throw std::length_error("pack entry name longer than 255 bytes");
        table_size += pf::kEntryFixedSize + f.name.size();
    }
    WrittenPack result;
    ByteWriter table, data;
    // The data area begins right after the header and the whole table, which is why the table size
    // had to be summed first.
    uint64_t data_start = pf::kHeaderSize + table_size;
    for (const PackFile& f : files) {
        Stored s = store(f.data, options.compression);
        uint64_t position = data_start + data.size();
        table.u32(murmur2(f.name));
        table.u8(pf::encode_name_length(uint8_t(f.name.size())));
        for (char c : f.name) table.u8(uint8_t(~uint8_t(c)));
        table.u8(f.type_code);
        table.u8(s.compression);
        table.u32(uint32_t(f.data.size()));
        table.u32(uint32_t(s.bytes.size()));
        table.u64(position);
        // The checksum covers the stored bytes, compressed or not, while the first size field
        // above holds the original size.
        table.u32(murmur2(s.bytes));
        data.bytes(s.bytes);
        if (options.repair_records)
            data.bytes(make_repair_record(s.bytes));
        else
            data.u32(0);
        result.data_positions.push_back(position);
        result.stored_sizes.push_back(uint32_t(s.bytes.size()));
    }
    ByteWriter out;
    out.bytes(pf::kMagic);
    out.u32(options.version);
    out.u32(uint32_t(files.size()));
    out.u32(uint32_t(table_size));
    out.zeros(16);
    out.bytes(table.data());
    out.bytes(data.data());
    result.bytes = std::move(out.data());
    return result;
}

} // namespace qelmar::writer
