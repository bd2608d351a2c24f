/*
 * Wraps libjpeg decompression of an in-memory JPEG behind a decoder that can be reused. The Reader
 * owns the libjpeg state, whose error handler longjmps back to the setjmp set last, and a progress
 * hook that turns too many progressive scans into such an error. read_header must come first: it
 * aborts any earlier stream, checks the size and sets started_. decode or decode_alpha then uses
 * that header once and clears started_.
 */
#include "graphics/images/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "graphics/images/pixel_buffer.h"

namespace qelmar::images {

namespace {

// A progressive stream may start scan after scan; past this many it is taken as hostile, since
// each scan of a large picture costs a pass over all its coefficients.
constexpr int kMaxScans = 500;
// Rows handed to libjpeg per call in colour decoding; the last batch is cut to the rows left, so
// 40 rows are read as 16, 16 and 8.
constexpr int kRowsPerRead = 16;

// base must be the first member, since the error hook casts the jpeg_error_mgr pointer back to the
// whole ErrorManager to reach jump.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg's errors end in a jump back to the decoder; its messages are not printed.
[[noreturn]] void on_error(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void on_message(j_common_ptr) {}

void on_progress(j_common_ptr info) {
    // input_scan_number counts the scans started so far, so the 501st scan becomes a libjpeg
    // error.
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) on_error(info);
}

} // namespace

struct JpegDecoder::Reader {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    bool created = false;

    Reader() {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = on_error;
        errors.base.output_message = on_message;
        // If creating the decompressor fails, created stays false, and read_header then returns
        // 100210 without calling libjpeg.
        if (setjmp(errors.jump)) return;
        jpeg_create_decompress(&info);
        progress.progress_monitor = on_progress;
        info.progress = &progress;
        created = true;
    }
    ~Reader() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

JpegDecoder::JpegDecoder() : reader_(std::make_unique<Reader>()) {}
JpegDecoder::~JpegDecoder() = default;

int JpegDecoder::read_header(std::span<const uint8_t> stream) {
    Reader& r = *reader_;
    width_ = height_ = components_ = 0;
    started_ = false;
    if (!r.created) return 100210;
    // Any libjpeg error raised below lands here, and the stream is aborted so that the next
    // read_header starts clean.
    if (setjmp(r.errors.jump)) {
        jpeg_abort_decompress(&r.info);
        return 100210;
    }
    jpeg_abort_decompress(&r.info); // whatever the previous stream left
    jpeg_mem_src(&r.info, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&r.info, TRUE);
    if (r.info.image_width > kMaxPictureSide || r.info.image_height > kMaxPictureSide) {
        jpeg_abort_decompress(&r.info);
        return 100091;
    }
    width_ = int(r.info.image_width);
    height_ = int(r.info.image_height);
    components_ = r.info.num_components;
    started_ = true;
    return 0;
}

int JpegDecoder::decode(const Surface& target) {
    return run(target, false);
}

int JpegDecoder::decode_alpha(const Surface& target) {
    return run(target, true);
}

int JpegDecoder::run(const Surface& target, bool alpha) {
    Reader& r = *reader_;
    // decode needs the header's exact size; decode_alpha takes any target and writes only where
    // the two overlap.
    if (!started_ || (!alpha && (target.width != width_ || target.height != height_)))
        return 100210;
    // Cleared before decoding starts, so a failed decode also needs a new read_header before
    // another try.
    started_ = false;
    if (setjmp(r.errors.jump)) {
        jpeg_abort_decompress(&r.info);
        return 100210;
    }
    // A colour stream given as alpha is dropped without error and leaves the target's alpha as it
    // was.
    if (alpha && r.info.num_components != 1) {
        jpeg_abort_decompress(&r.info);
        return 0;
    }
    r.info.out_color_space = alpha ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&r.info);
    if (alpha) {
        // Grey rows go through one row of libjpeg's own memory (freed with the stream).
        JSAMPARRAY grey = (*r.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r.info),
                                                      JPOOL_IMAGE, r.info.output_width, 1);
        int columns = std::min(int(r.info.output_width), target.width);
        while (r.info.output_scanline < r.info.output_height) {
            int y = int(r.info.output_scanline);
            jpeg_read_scanlines(&r.info, grey, 1);
            // Rows below the target are still read so that output_scanline reaches the end and the
            // loop stops.
            if (y >= target.height) continue;
            uint8_t* dst = target.row(y);
            for (int x = 0; x < columns; ++x) dst[x * 4 + 3] = grey[0][x];
        }
    } else {
        JSAMPROW rows[kRowsPerRead];
        while (r.info.output_scanline < r.info.output_height) {
            int first = int(r.info.output_scanline);
            int count = std::min(kRowsPerRead, int(r.info.output_height) - first);
            for (int i = 0; i < count; ++i) rows[i] = target.row(first + i);
            jpeg_read_scanlines(&r.info, rows, JDIMENSION(count));
        }
    }
    jpeg_finish_decompress(&r.info);
    return 0;
}

} // namespace qelmar::images
