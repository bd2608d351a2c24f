// The engine's pixel operations: the lookup tables and the row functions of the form chosen at
// start-up from the processor and the settings. The engine owns one PixelOps; it is read-only
// after construction, so any number of threads may call it at once on disjoint rows.
#pragma once

#include <cassert>
#include <memory>

#include "graphics/pixel_tables.h"
#include "graphics/row_functions.h"

namespace qelmar::graphics {

static_assert(kBlendTableSize == 2 * kBlendModeCount);

struct CpuFeatures {
    bool sse = false, sse2 = false, avx2 = false;
};

// What this processor reports (nothing on a processor other than x86-64).
CpuFeatures detect_cpu_features();

// The vector forms are taken when the processor has SSE and the SSE routines are allowed
// (settings word 2), or it has SSE2 and the SSE2 routines are allowed (word 3); then the widest
// form the processor has. Otherwise, and always without SSE2 (which the vector forms need), the
// scalar form.
PixelForm choose_pixel_form(const CpuFeatures& cpu, bool sse_allowed, bool sse2_allowed);

// A blend function bound to the tables it reads.
class BlendRow {
  public:
    BlendRow(BlendRowFn fn, const PixelTables& tables) : fn_(fn), tables_(&tables) {}
    void operator()(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes) const {
        fn_(*tables_, dst, src, opacity, bytes);
    }
    BlendRowFn function() const { return fn_; }

  private:
    BlendRowFn fn_;
    const PixelTables* tables_;
};

class MaskedRow {
  public:
    MaskedRow(MaskedRowFn fn, const PixelTables& tables) : fn_(fn), tables_(&tables) {}
    void operator()(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                    const MaskWeights& weights, size_t bytes) const {
        fn_(*tables_, dst, src, mask, weights, bytes);
    }
    MaskedRowFn function() const { return fn_; }

  private:
    MaskedRowFn fn_;
    const PixelTables* tables_;
};

class PixelOps {
  public:
    explicit PixelOps(PixelForm form);
    PixelOps(const PixelOps&) = delete;
    PixelOps& operator=(const PixelOps&) = delete;

    PixelForm form() const { return form_; }
    const PixelTables& tables() const { return tables_; }

    // The blend function for a child drawn without a mask (mode 0 to 18, opacity 0 to 256).
    // Image and text drawing reach the blends of mode 0 here too: blend_row(true, 0, 256) draws
    // a picture with alpha over another, blend_row(false, 0, a) cross-fades by a.
    BlendRow blend_row(bool source_alpha, int mode, int opacity) const {
        const BlendRowFn* table = source_alpha ? rows_.alpha : rows_.opaque;
        return {table[entry(mode, opacity)], tables_};
    }
    // The blend function for a child drawn through a mask.
    MaskedRow masked_row(bool source_alpha, int mode, int opacity) const {
        if (source_alpha) return {rows_.alpha_masked[entry(mode, 0)], tables_};
        return {rows_.opaque_masked[entry(mode, opacity)], tables_};
    }

    void zero(uint8_t* dst, size_t bytes) const { rows_.zero(dst, bytes); }
    void fill(uint8_t* dst, uint8_t value, size_t bytes) const { rows_.fill(dst, value, bytes); }
    void fill32(uint8_t* dst, uint32_t pattern, size_t bytes) const {
        rows_.fill32(dst, pattern, bytes);
    }
    void copy(uint8_t* dst, const uint8_t* src, size_t bytes) const { rows_.copy(dst, src, bytes); }
    void cross_fade(uint8_t* dst, const uint8_t* first, const uint8_t* second, int weight,
                    size_t bytes) const {
        rows_.cross_fade(dst, first, second, weight, bytes);
    }
    void half_size(uint8_t* dst, const uint8_t* top, const uint8_t* bottom,
                   size_t dst_bytes) const {
        rows_.half_size(dst, top, bottom, dst_bytes);
    }
    void over(uint8_t* dst, const uint8_t* src, size_t bytes) const {
        rows_.over(tables_, dst, src, bytes);
    }
    void over(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes) const {
        rows_.over_opacity(tables_, dst, src, opacity, bytes);
    }
    void over_faded(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes) const {
        rows_.over_faded(tables_, dst, src, opacity, bytes);
    }
    void over_faded(uint8_t* dst, const uint8_t* src, int opacity, int weight, size_t bytes) const {
        rows_.over_faded_weighted(tables_, dst, src, opacity, weight, bytes);
    }

  private:
    static size_t entry(int mode, int opacity) {
        assert(mode >= 0 && mode < kBlendModeCount);
        return size_t(mode) * 2 + (opacity == kFullOpacity ? 1 : 0);
    }

    PixelForm form_;
    // The tables never change once built: every engine of the process shares one copy.
    const PixelTables& tables_;
    RowFunctions rows_;
};

// The lookup tables, built on first use and shared by the whole process.
const PixelTables& pixel_tables();

// The engine's pixel operations, built at start-up: the tables, and the row functions of the
// form the processor and the settings allow.
std::unique_ptr<PixelOps> make_pixel_ops(const CpuFeatures& cpu, bool sse_allowed,
                                         bool sse2_allowed);

} // namespace qelmar::graphics
