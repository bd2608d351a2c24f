#include "resources/qcg.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "common/byte_reader.h"
#include "diagnostics/reporter.h"
#include "resources/files.h"

namespace qelmar::resources {

namespace {

constexpr size_t kHeaderSize = 56;

// Inflates one stream into exactly its place in the picture.
bool inflate_part(std::span<const uint8_t> stream, std::span<uint8_t> place) {
    uLongf length = uLongf(place.size());
    uint8_t spare;
    return ::uncompress(place.empty() ? &spare : place.data(), &length, stream.data(),
                        uLong(stream.size())) == Z_OK;
}

} // namespace

QcgResult decode_qcg(std::span<const uint8_t> file, QcgImage& out) {
    QcgResult result;
    out = QcgImage{};
    result.bad_magic = file.size() < 4 || std::memcmp(file.data(), "QCG\0", 4) != 0;
    if (file.size() < kHeaderSize) {
        result.status = QcgStatus::Truncated;
        return result;
    }
    ByteReader r(file);
    r.seek(4);
    int32_t width = r.i32(), height = r.i32();
    r.seek(16);
    uint32_t method = r.u32();
    r.seek(32);
    uint32_t part1_size = r.u32(), part1_packed = r.u32();
    r.seek(48);
    uint32_t part2_size = r.u32(), part2_packed = r.u32();
    if (width > kMaxImageSide || height > kMaxImageSide || width < 0 || height < 0) {
        result.status = QcgStatus::TooLarge;
        return result;
    }
    size_t pixel_bytes = size_t(width) * size_t(height) * 4;
    std::span<const uint8_t> data = file.subspan(kHeaderSize);
    if (method == 0 && data.size() < pixel_bytes) {
        result.status = QcgStatus::Truncated;
        return result;
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(pixel_bytes, 0);
    std::span<uint8_t> pixels(out.pixels);
    if (method == 0) {
        std::copy_n(data.begin(), pixel_bytes, out.pixels.begin());
    } else if (method == 1) {
        // Part 1 fills the start of the picture, part 2 follows directly behind it; each must
        // lie inside the file and inflate into the picture.
        if (part1_packed > data.size() || part1_size > pixel_bytes ||
            !inflate_part(data.first(part1_packed), pixels.first(part1_size))) {
            result.status = QcgStatus::Part1Failed;
        } else if (part2_packed > data.size() - part1_packed ||
                   part2_size > pixel_bytes - part1_size ||
                   !inflate_part(data.subspan(part1_packed, part2_packed),
                                 pixels.subspan(part1_size, part2_size))) {
            result.status = QcgStatus::Part2Failed;
        }
    }
    return result;
}

int read_qcg(Files& files, LookupRecord& record, std::string_view name,
             const diagnostics::ScriptPosition* position, QcgImage& out) {
    std::vector<uint8_t> file;
    if (files.read(record, name, file) != ReadOutcome::Ok) return -1;
    QcgResult result = decode_qcg(file, out);
    diagnostics::Reporter& reporter = files.reporter();
    if (result.bad_magic || result.status == QcgStatus::Truncated)
        reporter.message_box("", "File Check Error.");
    switch (result.status) {
    case QcgStatus::Ok:
        return 0;
    case QcgStatus::TooLarge:
        reporter.report(100091, true, position, {name});
        return -1;
    case QcgStatus::Truncated:
        return -1;
    case QcgStatus::Part1Failed:
        reporter.message_box("", "Uncompress Status Error 1.");
        return -1;
    case QcgStatus::Part2Failed:
        reporter.message_box("", "Uncompress Status Error 2.");
        return -1;
    }
    return -1;
}

} // namespace qelmar::resources
