// Reading pack archives (".qpf") at the level of the format: the handle, the header, the entry
// table, an entry's data with its checksum test and single-block repair. Nothing here reports;
// the file lookup turns the results into the engine's reports, and qmtool into its own messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qelmar::resources {

// An open pack: a file and the base offset that every position inside the pack is relative to
// (0 for a pack file, the start of the appended data in a packed executable). Reads are
// unbuffered; the file closes with the handle.
class PackHandle {
  public:
    static std::optional<PackHandle> open(const std::filesystem::path& path, uint64_t base = 0);
    // Takes over an open descriptor.
    PackHandle(int fd, uint64_t base);
    PackHandle(PackHandle&& other) noexcept;
    PackHandle& operator=(PackHandle&& other) noexcept;
    PackHandle& operator=(const PackHandle&) = delete;
    PackHandle(const PackHandle&) = delete;
    ~PackHandle();

    // Bytes from the base to the end of the file.
    uint64_t size() const { return size_; }
    void seek(uint64_t position) { position_ = position; }
    uint64_t tell() const { return position_; }
    // Each read fails (false) when the bytes are not all there.
    bool read(void* out, size_t n);
    bool read_u8(uint8_t& v) { return read(&v, 1); }
    bool read_u32(uint32_t& v);

  private:
    int fd_ = -1;
    uint64_t base_ = 0;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

struct PackHeader {
    uint32_t version = 0;
    uint32_t entry_count = 0;
    uint32_t table_size = 0;
};

// Reads the header at the start of the pack. Empty when the magic is wrong; fields past the end of
// a short file read as 0.
std::optional<PackHeader> read_pack_header(PackHandle& pack);

// An entry's data descriptor: where its stored bytes are and how they are kept.
struct DataDescriptor {
    uint8_t compression = 0; // 0 stored, 1 zlib stream
    uint32_t unpacked_size = 0;
    uint32_t stored_size = 0;
    uint64_t data_position = 0;
    uint32_t checksum = 0; // MurmurHash2 of the stored bytes
};

struct PackEntry {
    uint32_t hash = 0;
    uint64_t position = 0; // of the encoded name length, inside the pack
    std::string name;      // normalised Shift-JIS, complemented back
    uint8_t type_code = 0;
    uint64_t descriptor_position = 0; // behind the type byte
    DataDescriptor descriptor;
};

// Decodes `count` entries of a table read from offset 32. Empty when an entry runs past the table.
std::optional<std::vector<PackEntry>> decode_entry_table(std::span<const uint8_t> table,
                                                         uint32_t count);
// Reads the entry table in one piece and decodes it. Empty when the table does not lie inside
// the file or an entry runs past it.
std::optional<std::vector<PackEntry>> read_entries(PackHandle& pack, const PackHeader& header);

// Reads the stored name of the entry whose encoded length byte lies at `position` and the type
// byte behind it. The pack is left behind the type byte, where the data descriptor begins.
bool read_entry_name(PackHandle& pack, uint64_t position, std::string& name, uint8_t& type_code);
bool read_descriptor(PackHandle& pack, DataDescriptor& descriptor);

// The checksum test with repair over stored bytes just read (the pack positioned behind them):
// 0 intact, 1 repaired in memory from the parity data, -1 damaged beyond repair.
int check_and_repair(PackHandle& pack, std::span<uint8_t> stored, uint32_t checksum);

// Rebuilds one damaged block from its repair record (block checks: the low 16 bits of each
// block's CRC-32; parity: the XOR of all blocks). Blocks whose check fails are rebuilt; the caller
// tests the result against the checksum.
void repair_blocks(std::span<uint8_t> data, std::span<const uint16_t> block_checks,
                   std::span<const uint8_t> parity);

enum class EntryStatus {
    Ok,
    TooLarge,       // a size the engine cannot allocate (at least 2 GiB)
    BadCompression, // neither stored nor zlib
    Damaged,        // fails its checksum beyond repair, lies past the end, or does not inflate
    BufferError,    // zlib: the unpacked size is too small for the stream
    InflateFailed,  // zlib: any other failure
};

// Reads an entry's data whole into `out`: stored bytes are checked and repaired; a zlib stream
// that does not inflate is repaired and inflated once more. `repaired` tells whether the repair
// was needed.
EntryStatus read_entry_data(PackHandle& pack, const DataDescriptor& descriptor,
                            std::vector<uint8_t>& out, bool* repaired = nullptr);

// The checksum test over an entry's stored bytes alone (no inflation): 0, 1 or -1 as above;
// -1 also when the stored bytes do not lie inside the pack.
int check_entry(PackHandle& pack, const DataDescriptor& descriptor);

} // namespace qelmar::resources
