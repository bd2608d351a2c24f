// The 256-bit vector forms (AVX2). This file alone is compiled for AVX2 and only runs on a
// processor that has it, so it defines no inline function that other files could share: the
// linker keeps one copy of such a function, and it might be this one.
#include <immintrin.h>

#include "graphics/row_functions.h"

namespace qelmar::graphics {
namespace {

struct V256 {
    using reg = __m256i;
    static constexpr size_t kBytes = 32;

    static reg load(const void* p) { return _mm256_loadu_si256(static_cast<const reg*>(p)); }
    static void store(void* p, reg v) { _mm256_storeu_si256(static_cast<reg*>(p), v); }
    static reg zero() { return _mm256_setzero_si256(); }
    static reg set16(int v) { return _mm256_set1_epi16(short(v)); }
    static reg set32(int v) { return _mm256_set1_epi32(v); }
    static reg and_(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg or_(reg a, reg b) { return _mm256_or_si256(a, b); }
    static reg xor_(reg a, reg b) { return _mm256_xor_si256(a, b); }
    static reg add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm256_sub_epi16(a, b); }
    static reg mullo16(reg a, reg b) { return _mm256_mullo_epi16(a, b); }
    static reg mulhi16(reg a, reg b) { return _mm256_mulhi_epu16(a, b); }
    static reg min16(reg a, reg b) { return _mm256_min_epi16(a, b); }
    static reg max16(reg a, reg b) { return _mm256_max_epi16(a, b); }
    template <int N> static reg srli16(reg a) { return _mm256_srli_epi16(a, N); }
    template <int N> static reg slli16(reg a) { return _mm256_slli_epi16(a, N); }
    template <int N> static reg srli32(reg a) { return _mm256_srli_epi32(a, N); }
    template <int N> static reg slli32(reg a) { return _mm256_slli_epi32(a, N); }
    static reg adds8(reg a, reg b) { return _mm256_adds_epu8(a, b); }
    static reg subs8(reg a, reg b) { return _mm256_subs_epu8(a, b); }
    static reg max8(reg a, reg b) { return _mm256_max_epu8(a, b); }
    static reg min8(reg a, reg b) { return _mm256_min_epu8(a, b); }
    static reg unpacklo8(reg a, reg b) { return _mm256_unpacklo_epi8(a, b); }
    static reg unpackhi8(reg a, reg b) { return _mm256_unpackhi_epi8(a, b); }
    static reg unpacklo64(reg a, reg b) { return _mm256_unpacklo_epi64(a, b); }
    static reg bsrli8(reg a) { return _mm256_srli_si256(a, 8); }
    // The pack works within each 128-bit half; the permutation puts the halves back in order.
    static reg pack_bytes(reg a, reg b) {
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    }
};

} // namespace
} // namespace qelmar::graphics

#include "graphics/vector_rows.h"

namespace qelmar::graphics {

void use_avx2_row_functions(RowFunctions& functions) {
    vector_rows::use_vector_functions<V256>(functions);
}

} // namespace qelmar::graphics
