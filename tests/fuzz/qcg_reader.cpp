// Fuzz target: the engine's image container.
#include <cstddef>
#include <cstdint>

#include "resources/qcg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qelmar::resources::QcgImage image;
    qelmar::resources::decode_qcg({data, size}, image);
    return 0;
}
