// The 128-bit vector forms (SSE2, which every x86-64 processor has).
#include <emmintrin.h>

#include "graphics/row_functions.h"

namespace qelmar::graphics {
namespace {

// V128 is the register layer that vector_rows::use_vector_functions is written against. Each
// member maps to one SSE2 intrinsic under the same name V256 gives its AVX2 counterpart, so the
// shared template works at either width.
struct V128 {
    using reg = __m128i;
    // Bytes per register: four pixels of four bytes each.
    static constexpr size_t kBytes = 16;

    // Unaligned loads and stores, so rows need no 16-byte alignment.
    static reg load(const void* p) { return _mm_loadu_si128(static_cast<const reg*>(p)); }
    static void store(void* p, reg v) { _mm_storeu_si128(static_cast<reg*>(p), v); }
    static reg zero() { return _mm_setzero_si128(); }
    static reg set16(int v) { return _mm_set1_epi16(short(v)); }
    static reg set32(int v) { return _mm_set1_epi32(v); }
    static reg and_(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg or_(reg a, reg b) { return _mm_or_si128(a, b); }
    static reg xor_(reg a, reg b) { return _mm_xor_si128(a, b); }
    static reg add16(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm_sub_epi16(a, b); }
    static reg mullo16(reg a, reg b) { return _mm_mullo_epi16(a, b); }
    // Keeps the unsigned high halves of the 16-bit products, whereas min16 and max16 compare
    // signed.
    static reg mulhi16(reg a, reg b) { return _mm_mulhi_epu16(a, b); }
    static reg min16(reg a, reg b) { return _mm_min_epi16(a, b); }
    static reg max16(reg a, reg b) { return _mm_max_epi16(a, b); }
    template <int N> static reg srli16(reg a) { return _mm_srli_epi16(a, N); }
    template <int N> static reg slli16(reg a) { return _mm_slli_epi16(a, N); }
    template <int N> static reg srli32(reg a) { return _mm_srli_epi32(a, N); }
    template <int N> static reg slli32(reg a) { return _mm_slli_epi32(a, N); }
    static reg adds8(reg a, reg b) { return _mm_adds_epu8(a, b); }
    static reg subs8(reg a, reg b) { return _mm_subs_epu8(a, b); }
    static reg max8(reg a, reg b) { return _mm_max_epu8(a, b); }
    static reg min8(reg a, reg b) { return _mm_min_epu8(a, b); }
    static reg unpacklo8(reg a, reg b) { return _mm_unpacklo_epi8(a, b); }
    static reg unpackhi8(reg a, reg b) { return _mm_unpackhi_epi8(a, b); }
    static reg unpacklo64(reg a, reg b) { return _mm_unpacklo_epi64(a, b); }
    // Shifts the whole register right by 8 bytes, moving the upper two pixels into the low half.
    static reg bsrli8(reg a) { return _mm_srli_si128(a, 8); }
    // Packs 16-bit lanes to bytes with unsigned saturation; with a single 128-bit lane there is no
    // half order to restore, unlike V256.
    static reg pack_bytes(reg a, reg b) { return _mm_packus_epi16(a, b); }
};

} // namespace
} // namespace qelmar::graphics

#include "graphics/vector_rows.h"

namespace qelmar::graphics {

// Replaces only the functions that have a vector form; the others keep whatever the table already
// held.
void use_sse2_row_functions(RowFunctions& functions) {
    vector_rows::use_vector_functions<V128>(functions);
}

} // namespace qelmar::graphics
