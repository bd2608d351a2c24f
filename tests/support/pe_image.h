// A minimal Windows executable image (PE32) with a resource section, for tests of packed
// Windows executables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelmar::test {

struct PeResource {
    std::u16string type; // a named resource type, e.g. u"QM_RES"
    uint16_t id = 0;
    std::vector<uint8_t> data;
};

// The image: headers, one ".rsrc" section with the resources (one language each), nothing else.
std::vector<uint8_t> make_pe_image(const std::vector<PeResource>& resources);

} // namespace qelmar::test
