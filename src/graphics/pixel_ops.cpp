/*
 * Picks the row-function form once from the processor's features and the settings, and binds it
 * with the process-wide tables into a PixelOps.
 */
#include "graphics/pixel_ops.h"

namespace qelmar::graphics {

CpuFeatures detect_cpu_features() {
    CpuFeatures cpu;
#if defined(QELMAR_VECTOR_ROWS)
    // Initialises the data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    cpu.sse = __builtin_cpu_supports("sse");
    cpu.sse2 = __builtin_cpu_supports("sse2");
    cpu.avx2 = __builtin_cpu_supports("avx2");
#endif
    return cpu;
}

PixelForm choose_pixel_form(const CpuFeatures& cpu, bool sse_allowed, bool sse2_allowed) {
    // Example: SSE and SSE2 present, only the SSE routines allowed: vector is true and the form is
    // still Sse2.
    bool vector = (cpu.sse && sse_allowed) || (cpu.sse2 && sse2_allowed);
    if (!vector || !cpu.sse2) return PixelForm::Scalar;
    return cpu.avx2 ? PixelForm::Avx2 : PixelForm::Sse2;
}

RowFunctions row_functions(PixelForm form) {
    // Starts from the scalar set, so a build without QELMAR_VECTOR_ROWS yields scalar functions
    // for any form.
    RowFunctions functions = scalar_row_functions();
#if defined(QELMAR_VECTOR_ROWS)
    if (form == PixelForm::Sse2) use_sse2_row_functions(functions);
    if (form == PixelForm::Avx2) use_avx2_row_functions(functions);
#else
    (void)form;
#endif
    return functions;
}

const PixelTables& pixel_tables() {
    // A function-local static, built once on the first call with thread-safe initialisation.
    static const PixelTables tables;
    return tables;
}

PixelOps::PixelOps(PixelForm form) : form_(form), tables_(pixel_tables()), rows_(row_functions(form)) {}

std::unique_ptr<PixelOps> make_pixel_ops(const CpuFeatures& cpu, bool sse_allowed,
                                         bool sse2_allowed) {
    return std::make_unique<PixelOps>(choose_pixel_form(cpu, sse_allowed, sse2_allowed));
}

} // namespace qelmar::graphics
