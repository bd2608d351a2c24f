/*
 * Builds a PE32 image in memory whose only section holds a resource tree made from `resources`.
 * The offset of every part of the tree is computed first, and the section is then written into one
 * ByteWriter and padded to 512 bytes. A second writer emits the DOS header, PE header, optional
 * header (whose resource directory points at the section) and section header, then appends the
 * section at file offset 0x200.
 */
#include "support/pe_image.h"

#include "common/byte_writer.h"

namespace qelmar::test {

std::vector<uint8_t> make_pe_image(const std::vector<PeResource>& resources) {
    constexpr uint32_t kPeOffset = 0x40, kOptionalSize = 224, kSectionAddress = 0x1000,
                       kSectionFile = 0x200;
    // The resource section: the type directory, then per resource a name directory, a language
    // directory and a data entry, then the type names, then the data.
    const size_t n = resources.size();
    // 64 bytes per resource: two directories of 16 + 8 bytes each, then a 16-byte data entry. This
    // gives the +24 and +48 offsets used below.
    size_t per_resource = 16 + 8 + 16 + 8 + 16; // name dir, language dir, data entry
    // Two resources give a root of 32 bytes, so the type names start at 32 + 2 × 64 = 160.
    size_t root_size = 16 + 8 * n;
    size_t strings_at = root_size + per_resource * n;
    std::vector<size_t> string_offsets, data_offsets;
    size_t at = strings_at;
    for (const auto& r : resources) {
        string_offsets.push_back(at);
        // Each name is a 16-bit length followed by UTF-16 units, without a terminator.
        at += 2 + 2 * r.type.size();
    }
    // Data starts on a 4-byte boundary, and each resource's data is padded to 4 bytes.
    at = (at + 3) & ~size_t(3);
    for (const auto& r : resources) {
        data_offsets.push_back(at);
        at += (r.data.size() + 3) & ~size_t(3);
    }
    ByteWriter rsrc;
    auto directory = [&](uint16_t named, uint16_t ids) {
        rsrc.zeros(12);
        rsrc.u16(named);
        rsrc.u16(ids);
    };
    directory(uint16_t(n), 0);
    for (size_t i = 0; i < n; ++i) {
        // The high bit marks a name offset in the first word and a subdirectory offset in the
        // second.
        rsrc.u32(0x80000000u | uint32_t(string_offsets[i]));
        rsrc.u32(0x80000000u | uint32_t(root_size + per_resource * i));
    }
    for (size_t i = 0; i < n; ++i) {
        size_t base = root_size + per_resource * i;
        directory(0, 1);
        rsrc.u32(resources[i].id);
        rsrc.u32(0x80000000u | uint32_t(base + 24));
        directory(0, 1);
        rsrc.u32(0x0411); // language
        // Without the high bit, this entry points to the data entry leaf.
        rsrc.u32(uint32_t(base + 48));
        // The data entry holds an address in memory, so the section address is added to the
        // offset.
        rsrc.u32(kSectionAddress + uint32_t(data_offsets[i]));
        rsrc.u32(uint32_t(resources[i].data.size()));
        rsrc.u32(0);
        rsrc.u32(0);
    }
    for (const auto& r : resources) {
        rsrc.u16(uint16_t(r.type.size()));
        for (char16_t c : r.type) rsrc.u16(c);
    }
    for (size_t i = 0; i < n; ++i) {
        // Pads up to the precomputed offset, which is correct only while the bytes written so far
        // match the layout computed above.
        rsrc.zeros(data_offsets[i] - rsrc.size());
        rsrc.bytes(resources[i].data);
    }
    rsrc.zeros(((rsrc.size() + 0x1FF) & ~size_t(0x1FF)) - rsrc.size());

    ByteWriter w;
    w.text("MZ");
    w.zeros(0x3C - 2);
    // The PE signature sits at 0x40, right after this pointer field.
    w.u32(kPeOffset);
    w.text(std::string_view("PE\0\0", 4));
    w.u16(0x14C); // i386
    w.u16(1);     // one section
    w.zeros(12);
    w.u16(kOptionalSize);
    w.u16(0x0102); // executable, 32-bit
    size_t optional = w.size();
    w.u16(0x10B); // PE32
    // Zeros fill the optional header up to the data directory count at offset 92 (2 + 90).
    w.zeros(90);
    w.u32(16); // data directories
    for (uint32_t d = 0; d < 16; ++d) {
        // Directory 2 is the resource table.
        w.u32(d == 2 ? kSectionAddress : 0);
        w.u32(d == 2 ? uint32_t(rsrc.size()) : 0);
    }
    // 2 + 90 + 4 + 16 × 8 already equals 224, so this adds nothing unless the layout above
    // changes.
    w.zeros(optional + kOptionalSize - w.size());
    w.text(std::string_view(".rsrc\0\0\0", 8));
    w.u32(uint32_t(rsrc.size())); // virtual size
    w.u32(kSectionAddress);
    w.u32(uint32_t(rsrc.size())); // raw size
    w.u32(kSectionFile);
    // The section header ends with 16 zero bytes (relocation and line-number fields and flags),
    // making 40 bytes in all.
    w.zeros(16);
    w.zeros(kSectionFile - w.size());
    w.bytes(rsrc.data());
    return std::move(w.data());
}

} // namespace qelmar::test
