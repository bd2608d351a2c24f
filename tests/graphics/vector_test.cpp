// Every vector row function against its scalar form, byte for byte: all 256 × 256 pairs of
// source and destination bytes at every opacity (every source alpha, every mask weight), then rows
// of 1 to 67 pixels at misaligned starts. Each row ends where its allocation ends, so a read or
// write past it is caught by the address sanitizer; bytes in front of a destination row are
// checked to stay as they were.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/pixel_ops.h"

namespace qelmar::graphics {
namespace {

using Bytes = std::vector<uint8_t>;

const PixelTables& tables() {
    static const PixelTables built;
    return built;
}

struct Form {
    const char* name;
    RowFunctions functions;
};

// The vector forms this processor can run.
const std::vector<Form>& vector_forms() {
    static const std::vector<Form> forms = [] {
        std::vector<Form> found;
        CpuFeatures cpu = detect_cpu_features(); // nothing on a processor without vector forms
        if (cpu.sse2) found.push_back({"SSE2", row_functions(PixelForm::Sse2)});
        if (cpu.avx2) found.push_back({"AVX2", row_functions(PixelForm::Avx2)});
        return found;
    }();
    return forms;
}

const RowFunctions& scalar() {
    static const RowFunctions functions = scalar_row_functions();
    return functions;
}

// Runs `call` (functions, destination row) with the scalar functions and with each vector form
// on copies of `dst`: the same bytes must come out.
template <class Call>
testing::AssertionResult same_bytes(const Bytes& dst, const Call& call, const std::string& what) {
    Bytes expected = dst;
    call(scalar(), expected.data());
    for (const auto& form : vector_forms()) {
        Bytes actual = dst;
        call(form.functions, actual.data());
        if (actual == expected) continue;
        size_t i = 0;
        while (actual[i] == expected[i]) ++i;
        return testing::AssertionFailure()
               << form.name << " " << what << ": byte " << i << " (pixel " << i / 4 << ", byte "
               << i % 4 << ") is " << int(actual[i]) << ", the scalar form gives "
               << int(expected[i]) << " from " << int(dst[i]);
    }
    return testing::AssertionSuccess();
}

// The modes whose entry in a table has a vector form in some form.
template <class Fn> std::vector<int> modes_with_vector_form(Fn RowFunctions::*table, int full) {
    std::vector<int> modes;
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (const auto& form : vector_forms())
            if ((form.functions.*table)[2 * mode + full] != (scalar().*table)[2 * mode + full]) {
                modes.push_back(mode);
                break;
            }
    return modes;
}

// All 65536 pairs in every byte: source j / 256, destination j % 256.
struct AllBytePairs {
    Bytes src = Bytes(65536), dst = Bytes(65536);
    AllBytePairs() {
        for (size_t j = 0; j < 65536; ++j) src[j] = uint8_t(j >> 8), dst[j] = uint8_t(j);
    }
};

// All 65536 pairs in the colour bytes of 21846 pixels; the alpha bytes set per round.
struct ColourBytePairs {
    static constexpr size_t kPixels = 65536 / 3 + 1;
    Bytes src = Bytes(kPixels * 4), dst = Bytes(kPixels * 4);
    ColourBytePairs() {
        for (size_t i = 0; i < kPixels; ++i)
            for (size_t c = 0; c < 3; ++c) {
                size_t pair = (3 * i + c) % 65536;
                src[4 * i + c] = uint8_t(pair >> 8);
                dst[4 * i + c] = uint8_t(pair);
            }
    }
    // Every source alpha occurs in every round, beside destination alphas that change too.
    void set_alpha(int round) {
        for (size_t i = 0; i < kPixels; ++i) {
            src[4 * i + 3] = uint8_t(i + size_t(round) * 37);
            dst[4 * i + 3] = uint8_t(7 * i + size_t(round));
        }
    }
};

std::string mode_name(int mode) {
    return "mode " + std::to_string(mode);
}

class VectorForms : public testing::Test {
  protected:
    void SetUp() override {
        if (vector_forms().empty()) GTEST_SKIP() << "no vector forms on this processor";
    }
};

TEST_F(VectorForms, OpaqueAtFullOpacity) {
    AllBytePairs rows;
    for (int mode : modes_with_vector_form(&RowFunctions::opaque, 1))
        ASSERT_TRUE(same_bytes(
            rows.dst,
            [&](const RowFunctions& f, uint8_t* dst) {
                f.opaque[2 * mode + 1](tables(), dst, rows.src.data(), 256, rows.dst.size());
            },
            mode_name(mode)));
}

TEST_F(VectorForms, OpaqueAtEveryOpacity) {
    AllBytePairs rows;
    for (int mode : modes_with_vector_form(&RowFunctions::opaque, 0))
        for (int a = 0; a < 256; ++a)
            ASSERT_TRUE(same_bytes(
                rows.dst,
                [&](const RowFunctions& f, uint8_t* dst) {
                    f.opaque[2 * mode](tables(), dst, rows.src.data(), a, rows.dst.size());
                },
                mode_name(mode) + " opacity " + std::to_string(a)));
}

TEST_F(VectorForms, AlphaAtFullOpacityWithEverySourceAlpha) {
    ColourBytePairs rows;
    for (int mode : modes_with_vector_form(&RowFunctions::alpha, 1))
        for (int round = 0; round < 256; ++round) {
            rows.set_alpha(round);
            ASSERT_TRUE(same_bytes(
                rows.dst,
                [&](const RowFunctions& f, uint8_t* dst) {
                    f.alpha[2 * mode + 1](tables(), dst, rows.src.data(), 256, rows.dst.size());
                },
                mode_name(mode) + " round " + std::to_string(round)));
        }
}

TEST_F(VectorForms, AlphaAtEveryOpacity) {
    ColourBytePairs rows;
    for (int mode : modes_with_vector_form(&RowFunctions::alpha, 0))
        for (int a = 0; a < 256; ++a) {
            rows.set_alpha(a);
            ASSERT_TRUE(same_bytes(
                rows.dst,
                [&](const RowFunctions& f, uint8_t* dst) {
                    f.alpha[2 * mode](tables(), dst, rows.src.data(), a, rows.dst.size());
                },
                mode_name(mode) + " opacity " + std::to_string(a)));
        }
}

TEST_F(VectorForms, MaskedWithEveryWeight) {
    ColourBytePairs rows;
    rows.set_alpha(0);
    MaskWeights upward, low; // 1 to 256, and −3 to 252
    for (int m = 0; m < 256; ++m) upward[m] = m + 1, low[m] = m - 3;
    Bytes mask(rows.src.size());
    for (int full = 0; full < 2; ++full)
        for (int mode : modes_with_vector_form(&RowFunctions::opaque_masked, full))
            for (int round = 0; round < 256 + 8; ++round) {
                for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i / 4 + size_t(round));
                const MaskWeights& weights = round < 256 ? upward : low;
                ASSERT_TRUE(same_bytes(
                    rows.dst,
                    [&](const RowFunctions& f, uint8_t* dst) {
                        f.opaque_masked[2 * mode + full](tables(), dst, rows.src.data(),
                                                         mask.data(), weights, rows.dst.size());
                    },
                    mode_name(mode) + " round " + std::to_string(round)));
            }
}

TEST_F(VectorForms, CrossFadeAtEveryWeight) {
    AllBytePairs rows;
    Bytes out(rows.src.size());
    for (int weight = 0; weight <= 256; ++weight)
        ASSERT_TRUE(same_bytes(
            out,
            [&](const RowFunctions& f, uint8_t* dst) {
                f.cross_fade(dst, rows.src.data(), rows.dst.data(), weight, out.size());
            },
            "weight " + std::to_string(weight)));
}

TEST_F(VectorForms, HalfSize) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2; ++round) {
        Bytes top(32768), bottom(32768), out(16384);
        for (auto* row : {&top, &bottom})
            for (auto& b : *row) b = round == 0 ? uint8_t(rng()) : 255; // 255: the largest sums
        ASSERT_TRUE(same_bytes(
            out,
            [&](const RowFunctions& f, uint8_t* dst) {
                f.half_size(dst, top.data(), bottom.data(), out.size());
            },
            "round " + std::to_string(round)));
    }
}

// A row function as a call on (functions, destination, first input, second input, bytes).
struct Subject {
    std::string name;
    std::function<void(const RowFunctions&, uint8_t*, const uint8_t*, const uint8_t*, size_t)> run;
    size_t input_factor = 1; // input rows are this many times as long as the destination row
};

std::vector<Subject> subjects_with_vector_forms() {
    static MaskWeights weights; // −3 to 258 in some order
    for (int m = 0; m < 256; ++m) weights[m] = (m * 37) % 262 - 3;
    std::vector<Subject> subjects;
    for (int full = 0; full < 2; ++full)
        for (int a : full ? std::vector<int>{256} : std::vector<int>{0, 1, 128, 255}) {
            std::string suffix = " opacity " + std::to_string(a);
            for (int mode : modes_with_vector_form(&RowFunctions::opaque, full))
                subjects.push_back(
                    {"opaque " + mode_name(mode) + suffix,
                     [=](const RowFunctions& f, uint8_t* d, const uint8_t* s, const uint8_t*,
                         size_t n) { f.opaque[2 * mode + full](tables(), d, s, a, n); }});
            for (int mode : modes_with_vector_form(&RowFunctions::alpha, full))
                subjects.push_back(
                    {"alpha " + mode_name(mode) + suffix,
                     [=](const RowFunctions& f, uint8_t* d, const uint8_t* s, const uint8_t*,
                         size_t n) { f.alpha[2 * mode + full](tables(), d, s, a, n); }});
            for (int mode : modes_with_vector_form(&RowFunctions::opaque_masked, full))
                subjects.push_back({"masked " + mode_name(mode) + suffix,
                                    [=](const RowFunctions& f, uint8_t* d, const uint8_t* s,
                                        const uint8_t* m, size_t n) {
                                        f.opaque_masked[2 * mode + full](tables(), d, s, m, weights,
                                                                         n);
                                    }});
            subjects.push_back({"cross fade" + suffix,
                                [=](const RowFunctions& f, uint8_t* d, const uint8_t* s,
                                    const uint8_t* t, size_t n) { f.cross_fade(d, s, t, a, n); }});
        }
    subjects.push_back({"half size",
                        [](const RowFunctions& f, uint8_t* d, const uint8_t* t, const uint8_t* b,
                           size_t n) { f.half_size(d, t, b, n); },
                        2});
    subjects.push_back({"zero", [](const RowFunctions& f, uint8_t* d, const uint8_t*,
                                   const uint8_t*, size_t n) { f.zero(d, n); }});
    subjects.push_back({"fill", [](const RowFunctions& f, uint8_t* d, const uint8_t*,
                                   const uint8_t*, size_t n) { f.fill(d, 0xA5, n); }});
    subjects.push_back({"fill32", [](const RowFunctions& f, uint8_t* d, const uint8_t*,
                                     const uint8_t*, size_t n) { f.fill32(d, 0x80FF0102, n); }});
    subjects.push_back({"copy", [](const RowFunctions& f, uint8_t* d, const uint8_t* s,
                                   const uint8_t*, size_t n) { f.copy(d, s, n); }});
    return subjects;
}

// A row of random bytes that ends where its allocation ends, `offset` bytes after its start.
struct PlacedRow {
    Bytes buffer;
    size_t offset;
    PlacedRow(size_t offset, size_t bytes, std::mt19937& rng)
        : buffer(offset + bytes), offset(offset) {
        for (auto& b : buffer) b = uint8_t(rng());
    }
    uint8_t* row() { return buffer.data() + offset; }
};

TEST_F(VectorForms, EveryRowLengthAtMisalignedStarts) {
    // Byte offsets of the destination, first and second input rows from a 32-byte boundary.
    const size_t offsets[][3] = {{0, 0, 0},   {4, 12, 8},  {8, 20, 28}, {12, 4, 16},
                                 {20, 28, 4}, {28, 8, 24}, {1, 3, 2}};
    std::mt19937 rng(99);
    for (const auto& subject : subjects_with_vector_forms())
        for (size_t pixels = 1; pixels <= 67; ++pixels)
            for (size_t partial : {0, 2}) // a partial last pixel must stay as it was
                for (const auto& at : offsets) {
                    size_t bytes = pixels * 4 + partial;
                    PlacedRow dst(at[0], bytes, rng);
                    PlacedRow first(at[1], bytes * subject.input_factor, rng);
                    PlacedRow second(at[2], bytes * subject.input_factor, rng);
                    ASSERT_TRUE(same_bytes(
                        dst.buffer,
                        [&](const RowFunctions& f, uint8_t* buffer) {
                            subject.run(f, buffer + at[0], first.row(), second.row(), bytes);
                        },
                        subject.name + ", " + std::to_string(bytes) + " bytes at offsets " +
                            std::to_string(at[0]) + ", " + std::to_string(at[1])));
                }
}

} // namespace
} // namespace qelmar::graphics
