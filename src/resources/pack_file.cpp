/*
 * Reads pack archives at the format level through a PackHandle, which makes bounded positioned
 * reads relative to a base offset. The header gives the entry count and the table size.
 * read_entries loads the table in one read, and decode_entry_table turns it into entries with
 * their names complemented back and their descriptors parsed. read_entry_data checks sizes and
 * bounds, reads the stored bytes, and either checksums them or inflates them with zlib, with
 * check_and_repair as the fallback. check_and_repair reads the repair record directly behind the
 * stored bytes, so it relies on read_stored leaving the handle there.
 */
#include "resources/pack_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "format/pack_format.h"

namespace qelmar::resources {
namespace pf = pack_format;

// If fstat fails or the file is not regular, the descriptor is closed before returning empty, so
// nothing leaks.
std::optional<PackHandle> PackHandle::open(const std::filesystem::path& path, uint64_t base) {
    // Without blocking: a FIFO would wait for a writer in open. Only a regular file is a pack.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return PackHandle(fd, base);
}

// A base past the end of the file gives a size of 0, so every later read of at least one byte
// fails.
PackHandle::PackHandle(int fd, uint64_t base) : fd_(fd), base_(base) {
    struct stat st;
    uint64_t file_size = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    size_ = file_size > base ? file_size - base : 0;
}

// Setting the source's descriptor to -1 keeps its destructor from closing the file now owned here.
PackHandle::PackHandle(PackHandle&& other) noexcept
    : fd_(other.fd_), base_(other.base_), size_(other.size_), position_(other.position_) {
    other.fd_ = -1;
}

// Swapping hands the old descriptor to other, which closes it when it is destroyed.
PackHandle& PackHandle::operator=(PackHandle&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(base_, other.base_);
    std::swap(size_, other.size_);
    std::swap(position_, other.position_);
    return *this;
}

PackHandle::~PackHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool PackHandle::read(void* out, size_t n) {
    // position_ is tested first so size_ - position_ cannot wrap. With size 100, position 96 and n
    // 8, the read fails because 8 > 4, and the position moves to 100.
    if (position_ > size_ || n > size_ - position_) {
        position_ = size_;
        return false;
    }
    auto* p = static_cast<uint8_t*>(out);
    size_t done = 0;
    // pread may return fewer bytes, so the loop continues until n bytes have arrived. EINTR
    // retries, and 0 (the file ended early) fails. The position advances only after a full read.
    while (done < n) {
        ssize_t got = ::pread(fd_, p + done, n - done, off_t(base_ + position_ + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    position_ += n;
    return true;
}

bool PackHandle::read_u32(uint32_t& v) {
    uint8_t b[4];
    if (!read(b, 4)) return false;
    v = load_le32(b);
    return true;
}

std::optional<PackHeader> read_pack_header(PackHandle& pack) {
    // A header cut short reads as zeros behind the magic: version 0, an empty table.
    uint8_t bytes[16] = {};
    pack.seek(0);
    if (!pack.read(bytes, size_t(std::min<uint64_t>(pack.size(), sizeof bytes))) ||
        std::memcmp(bytes, pf::kMagic, 4) != 0)
        return std::nullopt;
    return PackHeader{load_le32(bytes + 4), load_le32(bytes + 8), load_le32(bytes + 12)};
}

namespace {

// The fields are read in the stored order: compression, unpacked size, stored size, data position,
// checksum.
DataDescriptor parse_descriptor(ByteReader& r) {
    DataDescriptor d;
    d.compression = r.u8();
    d.unpacked_size = r.u32();
    d.stored_size = r.u32();
    d.data_position = r.u64();
    d.checksum = r.u32();
    return d;
}

// Stored names are bitwise complemented, and complementing again restores them.
void complement(std::string& name) {
    for (char& c : name) c = char(~uint8_t(c));
}

} // namespace

std::optional<std::vector<PackEntry>> decode_entry_table(std::span<const uint8_t> table,
                                                         uint32_t count) {
    std::vector<PackEntry> entries;
    ByteReader r(table);
    for (uint32_t i = 0; i < count; ++i) {
        // At least 5 bytes must remain for the hash and the name length byte. After the length is
        // decoded, the rest of the fixed part plus the name must also fit, otherwise the table is
        // rejected. Bytes past count entries are ignored.
        if (r.remaining() < 5) return std::nullopt;
        PackEntry e;
        e.hash = r.u32();
        e.position = pf::kHeaderSize + r.position();
        size_t length = pf::decode_name_length(r.u8());
        if (r.remaining() < pf::kEntryFixedSize - 5 + length) return std::nullopt;
        e.name = r.text(length);
        complement(e.name);
        e.type_code = r.u8();
        e.descriptor_position = pf::kHeaderSize + r.position();
        e.descriptor = parse_descriptor(r);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<std::vector<PackEntry>> read_entries(PackHandle& pack, const PackHeader& header) {
    // The size test comes first so the subtraction cannot wrap.
    if (pack.size() < pf::kHeaderSize || header.table_size > pack.size() - pf::kHeaderSize)
        return std::nullopt;
    std::vector<uint8_t> table(header.table_size);
    pack.seek(pf::kHeaderSize);
    if (!pack.read(table.data(), table.size())) return std::nullopt;
    return decode_entry_table(table, header.entry_count);
}

bool read_entry_name(PackHandle& pack, uint64_t position, std::string& name, uint8_t& type_code) {
    pack.seek(position);
    uint8_t encoded;
    if (!pack.read_u8(encoded)) return false;
    name.resize(pf::decode_name_length(encoded));
    if (!pack.read(name.data(), name.size()) || !pack.read_u8(type_code)) return false;
    complement(name);
    return true;
}

bool read_descriptor(PackHandle& pack, DataDescriptor& descriptor) {
    uint8_t bytes[pf::kDescriptorSize];
    if (!pack.read(bytes, sizeof bytes)) return false;
    ByteReader r(bytes, sizeof bytes);
    descriptor = parse_descriptor(r);
    return true;
}

void repair_blocks(std::span<uint8_t> data, std::span<const uint16_t> block_checks,
                   std::span<const uint8_t> parity) {
    const size_t block = pf::kRepairBlockSize;
    if (parity.size() < block) return;
    // S: the XOR of all blocks as they are now. `current` follows the bytes that get rebuilt, so
    // that each rebuilt byte is the parity XOR the other blocks' bytes at the time.
    std::vector<uint8_t> s(block, 0);
    // Example with one column: blocks 0x12 and 0x34 give parity 0x26. If the second block is
    // damaged to 0x30, s is 0x22 and differs from the parity, so rebuilt = 0x26 ^ 0x22 ^ 0x30 =
    // 0x34. current then becomes 0x26, matching the parity again.
    for (size_t i = 0; i < data.size(); ++i) s[i % block] ^= data[i];
    std::vector<uint8_t> current = s;
    for (size_t j = 0; j < block_checks.size(); ++j) {
        size_t start = j * block;
        if (start > data.size()) break;
        size_t length = std::min(block, data.size() - start);
        if (uint16_t(crc32(data.subspan(start, length))) == block_checks[j]) continue;
        for (size_t k = 0; k < length; ++k) {
            if (parity[k] == s[k]) continue;
            uint8_t& byte = data[start + k];
            uint8_t rebuilt = uint8_t(parity[k] ^ current[k] ^ byte);
            current[k] ^= uint8_t(byte ^ rebuilt);
            byte = rebuilt;
        }
    }
}

int check_and_repair(PackHandle& pack, std::span<uint8_t> stored, uint32_t checksum) {
    if (murmur2(stored) == checksum) return 0;
    // Only the records this format writes can be used: one parity block, one check per block.
    uint32_t parity_length = 0, block_count = 0;
    // This is a ceiling division, so a final partial block counts as one block. A record of any
    // other shape is refused as damaged.
    size_t expected_blocks = (stored.size() + pf::kRepairBlockSize - 1) / pf::kRepairBlockSize;
    if (!pack.read_u32(parity_length) || parity_length != pf::kRepairBlockSize ||
        !pack.read_u32(block_count) || block_count != expected_blocks)
        return -1;
    std::vector<uint8_t> record(size_t(block_count) * 2 + parity_length);
    if (!pack.read(record.data(), record.size())) return -1;
    std::vector<uint16_t> checks(block_count);
    for (size_t j = 0; j < checks.size(); ++j) checks[j] = load_le16(record.data() + 2 * j);
    repair_blocks(stored, checks, std::span(record).subspan(2 * size_t(block_count)));
    // Returns 1 only when the repaired bytes pass the checksum.
    return murmur2(stored) == checksum ? 1 : -1;
}

namespace {

// The number of stored bytes: the stored size of a zlib stream, the unpacked size otherwise.
uint64_t stored_byte_count(const DataDescriptor& d) {
    return d.compression == pf::kZlib ? d.stored_size : d.unpacked_size;
}

bool inside(const PackHandle& pack, const DataDescriptor& d) {
    uint64_t n = stored_byte_count(d);
    // Written as a subtraction so that a data_position near the 64-bit limit cannot overflow.
    return d.data_position <= pack.size() && n <= pack.size() - d.data_position;
}

// Deflate cannot shrink data by more than this factor, so a larger unpacked size is not real.
constexpr uint64_t kMaxInflateRatio = 1032;
// The largest buffer the engine allocates (its sizes are signed 32-bit).
constexpr uint64_t kLargestBuffer = 0x7FFFFFFF;

bool read_stored(PackHandle& pack, const DataDescriptor& d, std::vector<uint8_t>& out) {
    out.resize(size_t(stored_byte_count(d)));
    pack.seek(d.data_position);
    return pack.read(out.data(), out.size());
}

} // namespace

EntryStatus read_entry_data(PackHandle& pack, const DataDescriptor& d, std::vector<uint8_t>& out,
                            bool* repaired) {
    if (repaired) *repaired = false;
    out.clear();
    // The sizes and bounds are tested before anything is allocated, so a descriptor pointing past
    // the pack never causes a large allocation. stored_size is at most kLargestBuffer here, so the
    // ratio product fits in 64 bits.
    if (d.unpacked_size > kLargestBuffer) return EntryStatus::TooLarge;
    if (d.compression != pf::kStored && d.compression != pf::kZlib)
        return EntryStatus::BadCompression;
    if (d.compression == pf::kZlib && d.stored_size > kLargestBuffer) return EntryStatus::TooLarge;
    if (!inside(pack, d)) return EntryStatus::Damaged;
    if (d.compression == pf::kZlib && d.unpacked_size > uint64_t(d.stored_size) * kMaxInflateRatio)
        return EntryStatus::Damaged;

    try {
        if (d.compression == pf::kStored) {
            if (!read_stored(pack, d, out)) return EntryStatus::Damaged;
            int check = check_and_repair(pack, out, d.checksum);
            if (check < 0) return EntryStatus::Damaged;
            if (repaired) *repaired = check == 1;
            return EntryStatus::Ok;
        }
        std::vector<uint8_t> stored;
        if (!read_stored(pack, d, stored)) return EntryStatus::Damaged;
        out.resize(d.unpacked_size);
        for (int attempt = 0;; ++attempt) {
            uint8_t spare;
            uLongf length = d.unpacked_size;
            // When the unpacked size is 0, out.data() may be null, so zlib is given the spare byte
            // instead.
            int rc = ::uncompress(out.empty() ? &spare : out.data(), &length, stored.data(),
                                  uLong(stored.size()));
            // A stream that ends early would leave bytes undefined: treat it as damaged.
            if (rc == Z_OK && length != d.unpacked_size) rc = Z_DATA_ERROR;
            if (rc == Z_OK) return EntryStatus::Ok;
            if (rc == Z_BUF_ERROR) return EntryStatus::BufferError;
            if (rc != Z_DATA_ERROR) return EntryStatus::InflateFailed;
            // The repair runs at most once: a second data error is Damaged. The handle still sits
            // behind the stored bytes, because uncompress does not touch it. A checksum that
            // already matched returns 0, and the retry then fails the same way.
            if (attempt > 0) return EntryStatus::Damaged;
            int check = check_and_repair(pack, stored, d.checksum);
            if (check < 0) return EntryStatus::Damaged;
            if (repaired) *repaired = check == 1;
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure at any step leaves out empty and is reported as TooLarge.
        out.clear();
        return EntryStatus::TooLarge;
    }
}

int check_entry(PackHandle& pack, const DataDescriptor& d) {
    // Only the stored byte count is limited here, because nothing is inflated.
    if (stored_byte_count(d) > kLargestBuffer || !inside(pack, d)) return -1;
    std::vector<uint8_t> stored;
    if (!read_stored(pack, d, stored)) return -1;
    return check_and_repair(pack, stored, d.checksum);
}

} // namespace qelmar::resources
