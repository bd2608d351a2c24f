/*
 * Reads the ".qcg" image container: a 56-byte header with the sides, a method and two stream
 * sizes, followed by either raw 4-byte pixels (method 0) or two zlib streams (method 1).
 * read_qcg_header validates the sizes so decode_qcg_pixels can trust them. decode_qcg runs both
 * steps into a QcgImage, and read_qcg adds the file read and the engine's messages.
 */
#include "resources/qcg.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "common/byte_reader.h"
#include "diagnostics/reporter.h"
#include "resources/files.h"

namespace qelmar::resources {

namespace {

// Fields sit at offsets 4 and 8 (width, height), 16 (method), 32 and 36 (part 1 unpacked and
// packed sizes), and 48 and 52 (part 2).
constexpr size_t kHeaderSize = 56;

// Inflates one stream into exactly its place in the picture.
bool inflate_part(std::span<const uint8_t> stream, std::span<uint8_t> place) {
    uLongf length = uLongf(place.size());
    // uncompress is handed this byte when the place is empty, so the destination pointer is never
    // null; a stream inflating to more than its place fails with a status other than Z_OK.
    uint8_t spare;
    return ::uncompress(place.empty() ? &spare : place.data(), &length, stream.data(),
                        uLong(stream.size())) == Z_OK;
}

} // namespace

QcgResult read_qcg_header(std::span<const uint8_t> file, QcgHeader& header) {
    QcgResult result;
    // Cleared first, so a file too short for the header leaves every field zero.
    header = QcgHeader{};
    result.bad_magic = file.size() < 4 || std::memcmp(file.data(), "QCG\0", 4) != 0;
    if (file.size() < kHeaderSize) {
        result.status = QcgStatus::Truncated;
        return result;
    }
    ByteReader r(file);
    r.seek(4);
    header.width = r.i32();
    header.height = r.i32();
    r.seek(16);
    header.method = r.u32();
    r.seek(32);
    header.part1_size = r.u32();
    header.part1_packed = r.u32();
    r.seek(48);
    header.part2_size = r.u32();
    header.part2_packed = r.u32();
    // Sides are checked before the raw size is computed, so the product is at most 8192 * 8192 * 4
    // bytes; a raw 640x480 picture, for example, needs 1228800 bytes after the header.
    if (header.width > kMaxImageSide || header.height > kMaxImageSide || header.width < 0 ||
        header.height < 0) {
        result.status = QcgStatus::TooLarge;
    } else if (header.method == 0 &&
               file.size() - kHeaderSize < size_t(header.width) * size_t(header.height) * 4) {
        result.status = QcgStatus::Truncated;
    }
    return result;
}

QcgStatus decode_qcg_pixels(std::span<const uint8_t> file, const QcgHeader& header,
                            std::span<uint8_t> pixels) {
    std::span<const uint8_t> data = file.subspan(kHeaderSize);
    if (header.method == 0) {
        // This copy relies on read_qcg_header: pixels must be width * height * 4 bytes, and the
        // raw check guarantees the file holds that many.
        std::copy_n(data.begin(), pixels.size(), pixels.begin());
        return QcgStatus::Ok;
    }
    // Zeroed first, so an unknown method, or a stream that inflates to fewer bytes than its size,
    // leaves zeros.
    std::fill(pixels.begin(), pixels.end(), uint8_t(0));
    if (header.method != 1) return QcgStatus::Ok;
    // Part 1 fills the start of the picture, part 2 follows directly behind it; each must lie
    // inside the file and inflate into the picture.
    if (header.part1_packed > data.size() || header.part1_size > pixels.size() ||
        !inflate_part(data.first(header.part1_packed), pixels.first(header.part1_size))) {
        return QcgStatus::Part1Failed;
    }
    // The subtractions cannot wrap because the part 1 checks already hold. Example: a 100x100
    // picture has 40000 bytes; with part1_size 30000, part2_size may be at most 10000.
    if (header.part2_packed > data.size() - header.part1_packed ||
        header.part2_size > pixels.size() - header.part1_size ||
        !inflate_part(data.subspan(header.part1_packed, header.part2_packed),
                      pixels.subspan(header.part1_size, header.part2_size))) {
        return QcgStatus::Part2Failed;
    }
    return QcgStatus::Ok;
}

QcgResult decode_qcg(std::span<const uint8_t> file, QcgImage& out) {
    out = QcgImage{};
    QcgHeader header;
    QcgResult result = read_qcg_header(file, header);
    // A bad magic alone does not stop the decoding.
    if (result.status != QcgStatus::Ok) return result;
    out.width = header.width;
    out.height = header.height;
    out.pixels.resize(size_t(header.width) * size_t(header.height) * 4);
    result.status = decode_qcg_pixels(file, header, out.pixels);
    return result;
}

int read_qcg(Files& files, LookupRecord& record, std::string_view name,
             const diagnostics::ScriptPosition* position, QcgImage& out) {
    std::vector<uint8_t> file;
    if (files.read(record, name, file) != ReadOutcome::Ok) return -1;
    QcgResult result = decode_qcg(file, out);
    diagnostics::Reporter& reporter = files.reporter();
    // The message box comes before the switch, so a file with a wrong magic that still decodes
    // shows it and returns 0.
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
    // Reached only for a status outside the enumeration.
    return -1;
}

} // namespace qelmar::resources
