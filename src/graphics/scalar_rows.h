// The scalar blend functions by template and mode (0 to 18), defined and instantiated in
// scalar_rows.cpp. The vector forms finish a row's last pixels with them, so both forms give the
// same bytes there.
#pragma once

#include "graphics/row_functions.h"

namespace qelmar::graphics::scalar {

// T1: every byte d ← X (mode 0 copies the row; mode 3 takes ⌊(s + 1) × d / 256⌋ for pixel pairs).
template <int Mode>
void t1(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
// T2: every byte d ← d + ⌊(X − d) × a / 256⌋.
template <int Mode>
void t2(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
// T3: w = sA + 1; colour bytes d ← d + ⌊(X − d) × w / 256⌋.
template <int Mode>
void t3(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
// T4: w = ⌊(a × sA + a) / 256⌋; colour bytes as T3.
template <int Mode>
void t4(const PixelTables& tables, uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
// T5: b = W[m] > 1; colour bytes d ← d + ⌊(X − d) × b / 256⌋ (mode 0 at full opacity rounds up).
template <int Mode, bool FullOpacity>
void t5(const PixelTables& tables, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
        const MaskWeights& weights, size_t bytes);

void fill32(uint8_t* dst, uint32_t pattern, size_t bytes);
void cross_fade(uint8_t* dst, const uint8_t* first, const uint8_t* second, int weight,
                size_t bytes);
void half_size(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t dst_bytes);

} // namespace qelmar::graphics::scalar
