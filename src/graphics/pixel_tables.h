// The lookup tables that the blend formulas and the row functions read: built once at start-up,
// read-only afterwards, shared by every thread that composes rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelmar::graphics {

inline constexpr int kBlendModeCount = 19;    // blend modes 0 to 18
inline constexpr int kFirstTabulatedMode = 3; // modes 3 to 18 have a 256 × 256 table each
inline constexpr int kFullOpacity = 256;

// The blended value X(s, d) of one channel in `mode` (0 to 18), computed from the formula; the
// tables hold these values for modes 3 to 18.
int blend_value(int mode, int source, int destination);

class PixelTables {
  public:
    PixelTables(); // builds every table
    PixelTables(const PixelTables&) = delete;
    PixelTables& operator=(const PixelTables&) = delete;

    // i × (j − 255) / 255 and i × (j − 255) / 256, truncated towards zero; i 0 to 256, j 0 to 510.
    int signed_product_255(int i, int j) const { return product_255_[index_512(i, j)]; }
    int signed_product_256(int i, int j) const { return product_256_[index_512(i, j)]; }
    // ⌊i × k / 255⌋ for bytes i and k.
    int multiply(int i, int k) const { return blend_[size_t(i) * 256 + size_t(k)]; }
    // ⌊256 × c / r⌋ for r 1 to 255, c 0 to 255; row 0 is all 0.
    int reciprocal(int r, int c) const { return reciprocal_[size_t(r) * 256 + size_t(c)]; }
    // min(k, 255) and max(0, k − 255) for k 0 to 510.
    int saturating_add(int k) const { return saturating_add_[size_t(k)]; }
    int saturating_subtract(int k) const { return saturating_subtract_[size_t(k)]; }
    // The 256 × 256 table of a mode 3 to 18: row s (source byte), column d (destination byte).
    const uint8_t* blend(int mode) const {
        return blend_.data() + size_t(mode - kFirstTabulatedMode) * 65536;
    }

  private:
    static size_t index_512(int i, int j) { return size_t(i) * 512 + size_t(j); }

    std::vector<int16_t> product_255_, product_256_;            // 257 rows × 512 columns
    std::vector<uint16_t> reciprocal_;                          // 256 rows × 256 columns
    std::vector<uint8_t> saturating_add_, saturating_subtract_; // 511 entries each
    // The tables of modes 3 to 18, one after the other. Mode 3 (multiply) doubles as the
    // multiply table: its entries are the same ⌊s × d / 255⌋.
    std::vector<uint8_t> blend_;
};

} // namespace qelmar::graphics
