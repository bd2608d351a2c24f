/*
 * Finds where a game is attached to the engine's executable. `read_executable_resources` first
 * parses the file as a PE image. `PeResources::load` reads the headers and the section table, and
 * `find` walks the three-level resource directory to get the offset stored in "QM_RES" 201 and the
 * size of "QM_BIN" 148. When the file is not a PE image, the offset comes from a trailer at the
 * end of the file instead. `read_appended_data` then checks the header at that offset to decide on
 * packed mode. `load` must run before `find`, and every read repositions the shared `PackHandle`.
 */
#include "resources/executable.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "format/executable_format.h"
#include "resources/pack_file.h"

namespace qelmar::resources {
using namespace executable_format;

namespace {

// A Windows executable's resource directory: three levels (type, name, language) of tables whose
// offsets are relative to the directory's start; the data entries hold image addresses (RVAs).
class PeResources {
  public:
    // Only a reference is kept, so the handle must outlive this object.
    explicit PeResources(PackHandle& file) : file_(file) {}

    // False when the file is not a PE image.
    bool load();
    // The data of resource (type, id) in its first language: file offset and size.
    std::optional<std::pair<uint64_t, uint32_t>> find(std::u16string_view type, uint16_t id);

  private:
    // The fields are filled from a section header's VirtualAddress, VirtualSize, SizeOfRawData and
    // PointerToRawData.
    struct Section {
        uint32_t address, virtual_size, raw_size, raw_offset;
    };
    struct DirectoryEntry {
        uint32_t name;   // high bit: offset of a name string, else a numeric id
        uint32_t target; // high bit: offset of a subdirectory, else of a data entry
    };

    std::optional<uint64_t> file_offset(uint64_t rva, uint32_t size) const;
    std::vector<DirectoryEntry> entries(uint32_t offset);
    bool name_is(uint32_t name_offset, std::u16string_view wanted);
    // Each access seeks first, so reads from different methods can interleave freely.
    bool read_at(uint64_t position, void* out, size_t n) {
        file_.seek(position);
        return file_.read(out, n);
    }

    PackHandle& file_;
    std::vector<Section> sections_;
    uint32_t directory_rva_ = 0;
    // This stays empty when the directory's first 16 bytes are not stored in the file, and `find`
    // then always fails.
    std::optional<uint64_t> directory_file_offset_;
};

bool PeResources::load() {
    uint8_t dos[64];
    // The offset of the PE header (e_lfanew) is at 0x3C of the 64-byte DOS header.
    if (!read_at(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    uint32_t pe_offset = load_le32(dos + 0x3C);
    uint8_t coff[24];
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header. Within them, the section
    // count is at +6 and the optional header's size at +20.
    if (!read_at(pe_offset, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) return false;
    uint16_t section_count = load_le16(coff + 6);
    uint16_t optional_size = load_le16(coff + 20);
    std::vector<uint8_t> optional(optional_size);
    if (!read_at(uint64_t(pe_offset) + 24, optional.data(), optional.size())) return false;
    ByteReader header(optional);
    uint16_t magic = header.u16();
    // The data directories follow the fixed fields: 96 bytes of them in PE32, 112 in PE32+.
    size_t directories = magic == 0x20B ? 112 : 96;
    constexpr uint32_t kResourceDirectory = 2;
    header.seek(directories - 4);
    uint32_t directory_count = header.u32();
    header.seek(directories + 8 * kResourceDirectory);
    uint32_t rva = header.u32(), size = header.u32();
    // The file is still a PE image when the header is short or has no resources, but
    // `directory_file_offset_` stays empty.
    if (!header.ok() || directory_count <= kResourceDirectory || rva == 0 || size == 0) return true;

    // Section headers are 40 bytes each and start right after the optional header.
    std::vector<uint8_t> table(size_t(section_count) * 40);
    if (!read_at(uint64_t(pe_offset) + 24 + optional_size, table.data(), table.size())) return true;
    for (size_t i = 0; i < section_count; ++i) {
        const uint8_t* s = table.data() + i * 40;
        sections_.push_back(
            {load_le32(s + 12), load_le32(s + 8), load_le32(s + 16), load_le32(s + 20)});
    }
    directory_rva_ = rva;
    directory_file_offset_ = file_offset(rva, 16);
    return true;
}

std::optional<uint64_t> PeResources::file_offset(uint64_t rva, uint32_t size) const {
    for (const Section& s : sections_) {
        // The span uses the larger of the two sizes. For a section at 0x1000 with raw size 0x200
        // and virtual size 0x800, RVA 0x1100 with size 16 maps to raw_offset + 0x100. RVA 0x1300
        // falls in the span, but the raw-size check below rejects it.
        uint64_t start = s.address, end = start + std::max(s.virtual_size, s.raw_size);
        // The first section that holds the whole range wins, and a range that spans two sections
        // maps to nothing.
        if (rva < start || rva + size > end) continue;
        uint64_t inside = rva - start;
        if (inside + size > s.raw_size) return std::nullopt; // not stored in the file
        return uint64_t(s.raw_offset) + inside;
    }
    return std::nullopt;
}

std::vector<PeResources::DirectoryEntry> PeResources::entries(uint32_t offset) {
    std::vector<DirectoryEntry> result;
    auto at = file_offset(uint64_t(directory_rva_) + offset, 16);
    uint8_t head[16];
    if (!at || !read_at(*at, head, sizeof head)) return result;
    // The header holds the count of named entries at +12 and of id entries at +14. Both kinds of
    // entry follow as one list of 8-byte entries, up to 131070 in all.
    size_t count = size_t(load_le16(head + 12)) + load_le16(head + 14);
    std::vector<uint8_t> bytes(count * 8);
    if (!read_at(*at + 16, bytes.data(), bytes.size())) return result;
    for (size_t i = 0; i < count; ++i)
        result.push_back({load_le32(&bytes[i * 8]), load_le32(&bytes[i * 8 + 4])});
    return result;
}

// A name is a 16-bit length in UTF-16 units followed by the characters, with no terminator. A
// length that differs from `wanted` fails before the text is read.
bool PeResources::name_is(uint32_t name_offset, std::u16string_view wanted) {
    auto at = file_offset(uint64_t(directory_rva_) + name_offset, 2);
    uint8_t length[2];
    if (!at || !read_at(*at, length, 2) || load_le16(length) != wanted.size()) return false;
    std::vector<uint8_t> text(wanted.size() * 2);
    if (!read_at(*at + 2, text.data(), text.size())) return false;
    // Resource names compare without regard to ASCII case.
    auto upper = [](char16_t c) { return c >= 'a' && c <= 'z' ? char16_t(c - 32) : c; };
    for (size_t i = 0; i < wanted.size(); ++i)
        if (upper(char16_t(load_le16(&text[i * 2]))) != upper(wanted[i])) return false;
    return true;
}

std::optional<std::pair<uint64_t, uint32_t>> PeResources::find(std::u16string_view type,
                                                               uint16_t id) {
    constexpr uint32_t kHighBit = 0x80000000u;
    if (!directory_file_offset_) return std::nullopt;
    std::optional<uint32_t> names, languages;
    for (const auto& e : entries(0)) {
        // At the type level only named entries that lead to a subdirectory are considered, so a
        // numeric type id never matches.
        if ((e.name & kHighBit) && (e.target & kHighBit) && name_is(e.name & ~kHighBit, type)) {
            names = e.target & ~kHighBit;
            break;
        }
    }
    if (!names) return std::nullopt;
    for (const auto& e : entries(*names)) {
        // Comparing the whole field with `id` needs the high bit to be clear, so a named entry
        // never matches at this level.
        if (e.name == id && (e.target & kHighBit)) {
            languages = e.target & ~kHighBit;
            break;
        }
    }
    if (!languages) return std::nullopt;
    auto list = entries(*languages);
    // Only the first language is used, and it must lead to a data entry, not to a further
    // subdirectory.
    if (list.empty() || (list[0].target & kHighBit)) return std::nullopt;
    auto data_entry = file_offset(uint64_t(directory_rva_) + list[0].target, 16);
    uint8_t data[16];
    if (!data_entry || !read_at(*data_entry, data, sizeof data)) return std::nullopt;
    uint32_t size = load_le32(data + 4);
    // The data entry's first field is an image RVA, not an offset within the directory, so
    // `directory_rva_` is not added here.
    auto at = file_offset(load_le32(data), size);
    if (!at) return std::nullopt;
    return std::pair{*at, size};
}

} // namespace

std::optional<ExecutableResources> read_executable_resources(const std::filesystem::path& file) {
    auto handle = PackHandle::open(file);
    if (!handle) return std::nullopt;
    ExecutableResources result;
    PeResources pe(*handle);
    if (pe.load()) {
        result.windows = true;
        // A resource shorter than 4 bytes, or a stored value of 0, leaves `appended_offset` empty.
        if (auto r = pe.find(u"QM_RES", 201); r && r->second >= 4) {
            uint8_t value[4];
            handle->seek(r->first);
            if (handle->read(value, 4) && load_le32(value) != 0)
                result.appended_offset = load_le32(value);
        }
        if (auto bin = pe.find(u"QM_BIN", 148)) result.qm_bin_size = bin->second;
        // For a PE image the trailer is never checked.
        return result;
    }
    uint8_t trailer[kTrailerSize];
    if (handle->size() < kTrailerSize) return std::nullopt;
    handle->seek(handle->size() - kTrailerSize);
    // The magic opens the trailer, and the offset is read from 8 bytes into it.
    if (!handle->read(trailer, sizeof trailer) ||
        std::memcmp(trailer, kTrailerMagic.data(), kTrailerMagic.size()) != 0)
        return std::nullopt;
    result.appended_offset = load_le32(trailer + 8);
    return result;
}

AppendedData read_appended_data(const std::filesystem::path& file, uint32_t offset) {
    AppendedData result;
    auto handle = PackHandle::open(file);
    if (!handle) return result;
    uint8_t header[12];
    handle->seek(offset);
    // Offset 0 is rejected without reading. A short read or a wrong magic returns the default
    // result, which is not packed.
    bool magic = offset != 0 && handle->read(header, sizeof header) &&
                 std::memcmp(header, kAppendedMagic.data(), kAppendedMagic.size()) == 0;
    if (!magic) return result;
    // The pack offset in the header counts from R, and the preview size is at +8.
    result.pack_base = uint64_t(offset) + load_le32(header + 4);
    result.preview_size = load_le32(header + 8);
    // Packed mode also needs R to differ from `kNothingAppended` and from the file size. A magic
    // that sits at R but with nothing after the header still gives `packed` true.
    result.packed = offset != kNothingAppended && handle->size() != 0 && offset != handle->size();
    return result;
}

} // namespace qelmar::resources
