/*
 * Reads, writes and shows frame-set files. FrameSet::open checks the header and tables against the
 * file, unscrambles each stream in place and keeps the file, so colour_stream and alpha_stream are
 * plain views into it. write_frame_set builds the same layout and scrambles each stream as it
 * appends it. load_frame_set finds and reads a file through resources::Files and stores the opened
 * set in a LayerPicture. FrameSetDecoder::show later decodes one frame of that set with a
 * JpegDecoder it creates once.
 */
#include "graphics/images/frame_set.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "common/byte_writer.h"
#include "graphics/images/jpeg.h"
#include "graphics/images/layer_picture.h"
#include "resources/files.h"

namespace qelmar::images {

namespace {

constexpr size_t kHeaderSize = 32;

void scramble(std::span<uint8_t> stream) {
    // Exclusive-or undoes itself, so the same pass scrambles on writing and unscrambles on
    // opening; the key position restarts at each stream's first byte.
    for (size_t i = 0; i < stream.size(); ++i) stream[i] ^= kFrameSetScramble[i % 16];
}

} // namespace

std::unique_ptr<FrameSet> FrameSet::open(std::vector<uint8_t> file) {
    if (file.size() < kHeaderSize) return nullptr;
    auto set = std::unique_ptr<FrameSet>(new FrameSet);
    FrameSetHeader& h = set->header_;
    h.frame_count = load_le32(file.data() + 8);
    h.alpha_flag = load_le32(file.data() + 12);
    h.value_a = load_le32(file.data() + 16);
    h.value_b = load_le32(file.data() + 20);
    h.value_c = load_le32(file.data() + 24);
    // Each frame needs three 4-byte table words: with N of 2, 24 bytes must follow the header, so
    // a 56-byte file passes.
    if ((file.size() - kHeaderSize) / 12 < h.frame_count) return nullptr;
    // The tables are copied before the streams are unscrambled, which a damaged file may let
    // overlap them.
    set->streams_.resize(h.frame_count);
    for (uint32_t i = 0; i < h.frame_count; ++i) {
        auto entry = [&](int table) {
            // Table t holds one word per frame, so frame i of table t sits at byte 32 + (t * N +
            // i) * 4.
            return load_le32(file.data() + kHeaderSize + (size_t(table) * h.frame_count + i) * 4);
        };
        Streams& s = set->streams_[i];
        s.offset = entry(0);
        s.colour = entry(1);
        s.alpha = entry(2);
        // The sum is taken in 64 bits so large lengths cannot wrap past the check.
        if (uint64_t(s.offset) + s.colour + s.alpha > file.size()) return nullptr;
    }
    for (const Streams& s : set->streams_) {
        scramble(std::span(file).subspan(s.offset, s.colour));
        scramble(std::span(file).subspan(size_t(s.offset) + s.colour, s.alpha));
    }
    // Moving the vector keeps its buffer, and the stream accessors slice file_ only after this.
    set->file_ = std::move(file);
    return set;
}

std::span<const uint8_t> FrameSet::colour_stream(uint32_t frame) const {
    // frame must be below the frame count; show clamps its index to meet this.
    const Streams& s = streams_[frame];
    return std::span(file_).subspan(s.offset, s.colour);
}

std::span<const uint8_t> FrameSet::alpha_stream(uint32_t frame) const {
    const Streams& s = streams_[frame];
    return std::span(file_).subspan(size_t(s.offset) + s.colour, s.alpha);
}

std::vector<uint8_t> write_frame_set(FrameSetHeader header, std::span<const FrameStreams> frames) {
    header.frame_count = uint32_t(frames.size());
    ByteWriter w;
    w.zeros(8);
    w.u32(header.frame_count);
    w.u32(header.alpha_flag);
    w.u32(header.value_a);
    w.u32(header.value_b);
    w.u32(header.value_c);
    w.zeros(4);
    // Streams start after the header and the three tables: with frames of 100 + 20 and 50 + 0
    // bytes, the offsets are 56 and 176.
    size_t offset = kHeaderSize + frames.size() * 12;
    for (const FrameStreams& f : frames) {
        w.u32(uint32_t(offset));
        offset += f.colour.size() + f.alpha.size();
    }
    for (const FrameStreams& f : frames) w.u32(uint32_t(f.colour.size()));
    for (const FrameStreams& f : frames) w.u32(uint32_t(f.alpha.size()));
    // out refers to the writer's buffer, so the streams follow the tables in the order the offsets
    // assumed.
    std::vector<uint8_t>& out = w.data();
    for (const FrameStreams& f : frames) {
        for (std::span<const uint8_t> stream : {f.colour, f.alpha}) {
            size_t start = out.size();
            out.insert(out.end(), stream.begin(), stream.end());
            scramble(std::span(out).subspan(start));
        }
    }
    // out is a reference, so std::move is needed to take the buffer instead of copying it.
    return std::move(out);
}

ImageStatus load_frame_set(resources::Files& files, std::string_view name, LayerPicture& picture) {
    std::string normalized(name);
    resources::normalize_name(normalized);
    resources::LookupRecord record;
    switch (files.lookup(record, normalized, true)) {
    case resources::Found::Yes: break;
    case resources::Found::No: return ImageStatus::failure(104060);
    case resources::Found::PackUnreadable: return ImageStatus::failure(901040);
    }
    std::vector<uint8_t> file;
    if (files.read(record, normalized, file) != resources::ReadOutcome::Ok)
        return ImageStatus::failure(0);
    auto set = FrameSet::open(std::move(file));
    if (!set) return ImageStatus::failure(104010);
    picture.frame_set = std::move(set);
    return {};
}

FrameSetDecoder::FrameSetDecoder() = default;
FrameSetDecoder::~FrameSetDecoder() = default;

FrameSetDecoder::Shown FrameSetDecoder::show(LayerPicture& picture, int64_t index) {
    if (!picture.frame_set || picture.frame_set->header().frame_count == 0) return {};
    const FrameSet& set = *picture.frame_set;
    // Out-of-range indices show the nearest frame: 7 with 5 frames shows frame 4, and -3 shows
    // frame 0.
    uint32_t frame = uint32_t(std::clamp<int64_t>(index, 0, set.header().frame_count - 1));
    picture.alpha = set.header().alpha_flag == 1;
    if (!jpeg_) jpeg_ = std::make_unique<JpegDecoder>();

    Shown shown;
    // The colour stream's header gives the frame's size, which may differ from frame to frame.
    if (int code = jpeg_->read_header(set.colour_stream(frame))) {
        shown.status = ImageStatus::failure(code);
        return shown;
    }
    int width = jpeg_->width(), height = jpeg_->height();
    PixelBuffer& pixels = picture.pixels;
    if (!pixels.has_pixels() || width != pixels.width() || height != pixels.height()) {
        // resized stays set even when the allocation then fails.
        shown.resized = true;
        Allocation result = pixels.allocate(width, height);
        if (result != Allocation::Ok) {
            shown.status = allocation_failure(result, width, height, true);
            return shown;
        }
    }
    int code = jpeg_->decode(pixels.surface());
    // The same decoder then reads the alpha stream and writes its plane into the alpha bytes of
    // the pixels just decoded. Any non-zero flag does this, while only 1 marks the layer as having
    // alpha.
    if (code == 0 && set.header().alpha_flag != 0) {
        code = jpeg_->read_header(set.alpha_stream(frame));
        if (code == 0) code = jpeg_->decode_alpha(pixels.surface());
    }
    if (code != 0) shown.status = ImageStatus::failure(code);
    return shown;
}

} // namespace qelmar::images
