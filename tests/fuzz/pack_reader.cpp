// Fuzz target: a pack archive as the engine reads it (header, entry table, every entry's name
// and data with checksum repair and inflation).
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "resources/pack_file.h"

using namespace qelmar::resources;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = ::memfd_create("pack", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size)) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    PackHandle pack(fd, 0);
    auto header = read_pack_header(pack);
    if (!header) return 0;
    auto entries = read_entries(pack, *header);
    if (!entries) return 0;
    for (const PackEntry& entry : *entries) {
        std::string name;
        uint8_t type;
        DataDescriptor descriptor;
        if (!read_entry_name(pack, entry.position, name, type) ||
            !read_descriptor(pack, descriptor))
            continue;
        std::vector<uint8_t> out;
        read_entry_data(pack, descriptor, out);
        check_entry(pack, descriptor);
    }
    return 0;
}
