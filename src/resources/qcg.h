// The engine's own image container ".qcg": 32-bit pixels, raw or as two deflate streams.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qelmar::diagnostics {
class Reporter;
struct ScriptPosition;
} // namespace qelmar::diagnostics

namespace qelmar::resources {

class Files;
struct LookupRecord;

inline constexpr int32_t kMaxImageSide = 8192;

struct QcgImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes, rows top-down; the image has alpha
};

enum class QcgStatus {
    Ok,
    TooLarge,    // a side above 8192 (or below 0)
    Truncated,   // the header or the raw pixels are cut short
    Part1Failed, // the first deflate stream does not inflate into its place
    Part2Failed, // likewise the second
};

struct QcgResult {
    QcgStatus status = QcgStatus::Ok;
    bool bad_magic = false; // the file does not start with "QCG\0" (it is decoded all the same)
};

struct QcgHeader {
    int32_t width = 0, height = 0;
    uint32_t method = 0;
    uint32_t part1_size = 0, part1_packed = 0; // unpacked and packed sizes of the two streams
    uint32_t part2_size = 0, part2_packed = 0;
};

// Reads the header, so that a caller can allocate the picture before decoding it: TooLarge for a
// side above 8192, Truncated for a header, or raw pixels, cut short.
QcgResult read_qcg_header(std::span<const uint8_t> file, QcgHeader& header);
// Decodes the pixels of a file whose header was read into `pixels` (width * height * 4 bytes,
// rows packed). What the file does not fill (an unknown method, short streams) becomes zero.
QcgStatus decode_qcg_pixels(std::span<const uint8_t> file, const QcgHeader& header,
                            std::span<uint8_t> pixels);

// Decodes a whole file. Pixels of an unknown method stay zero.
QcgResult decode_qcg(std::span<const uint8_t> file, QcgImage& out);

// Reads and decodes an image that a lookup found. A side above 8192 is report 100091 (at
// `position`); a wrong magic, a file cut short and a failed inflation show their plain message
// boxes. Returns 0, or -1 after a failure.
int read_qcg(Files& files, LookupRecord& record, std::string_view name,
             const diagnostics::ScriptPosition* position, QcgImage& out);

} // namespace qelmar::resources
