/*
 * Decodes GIF files from memory with giflib. GifDecoder's Reader holds the byte span, the read
 * position that read_bytes feeds to giflib, and the giflib handle it closes. read_header opens the
 * handle and must run before decode. decode walks the records to the trailer, keeping graphic
 * control and loop values in a Control that carries over to every later frame. Each image record
 * becomes a GifFrame in the GifFrameList, whose slots and index budget bound what a file can
 * allocate; draw_first_frame then converts the first frame into 32-bit pixels.
 */
#include "graphics/images/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "graphics/images/pixel_buffer.h"

namespace qelmar::images {

namespace {

// One LZW code of at least 3 bits stands for at most 4096 pixels, so a frame can never hold more
// pixels than this many times the bytes left in the file.
constexpr size_t kMaxPixelsPerByte = 4096 * 8 / 3 + 1;

struct MemorySource {
    std::span<const uint8_t> file;
    size_t position = 0;

    size_t remaining() const { return file.size() - position; }
};

int read_bytes(GifFileType* gif, GifByteType* out, int count) {
    auto& source = *static_cast<MemorySource*>(gif->UserData);
    // A negative count reads nothing, and a read near the end returns only the bytes left, fewer
    // than giflib asked for.
    size_t n = std::min(size_t(std::max(count, 0)), source.remaining());
    std::memcpy(out, source.file.data() + source.position, n);
    source.position += n;
    return int(n);
}

// What the extensions read so far say about the frames that follow.
struct Control {
    int32_t disposal = 0, transparent = 0, delay = 0, transparent_index = 0, loop_count = 0;
};

bool read_extension(GifFileType* gif, Control& control) {
    int code;
    GifByteType* block; // block[0] is the length of the data behind it
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        // Packed byte 1 holds the disposal method in bits 2 to 4 and the transparency flag in bit
        // 0; the delay is little-endian in bytes 2 and 3.
        control.disposal = block[1] >> 2 & 7;
        control.transparent = block[1] & 1;
        control.delay = block[2] | block[3] << 8;
        control.transparent_index = block[4];
    }
    // The first block of an application extension is its name; a loop count follows as a
    // sub-block with the id 1.
    bool application_data = code == APPLICATION_EXT_FUNC_CODE;
    // Every sub-block must be consumed before the next record can be read; only the first one
    // after an application's name is checked for a loop count.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        if (application_data && block && block[0] >= 3 && block[1] == 1)
            control.loop_count = block[2] | block[3] << 8;
        application_data = false;
    }
    return true;
}

// Reads a frame's rows into `indices`: an interlaced frame stores rows 0, 8, 16..., then 4, 12...,
// then 2, 6..., then the odd rows.
bool read_rows(GifFileType* gif, uint8_t* indices, int width, int height, bool interlaced) {
    if (!interlaced) return DGifGetLine(gif, indices, width * height) != GIF_ERROR;
    // For height 10, the passes read rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            if (DGifGetLine(gif, indices + size_t(y) * size_t(width), width) == GIF_ERROR)
                return false;
    }
    return true;
}

// Skips the data of a frame without pixels.
bool skip_image_data(GifFileType* gif) {
    int code_size;
    GifByteType* block;
    // The LZW data is still read through so that the next record starts at the right byte.
    if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

bool read_frame(GifFileType* gif, const MemorySource& source, const Control& control,
                GifFrameList& frames) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width > kMaxPictureSide || desc.Height > kMaxPictureSide) return false;
    size_t pixels = size_t(desc.Width) * size_t(desc.Height);
    // This is checked before allocating: an 8192 by 8192 frame, 67108864 pixels, needs at least
    // 6143 bytes left in the file.
    if (pixels / kMaxPixelsPerByte > source.remaining()) return false;
    GifFrame* frame = frames.add(pixels);
    if (!frame) return false;

    frame->left = desc.Left;
    frame->top = desc.Top;
    frame->width = desc.Width;
    frame->height = desc.Height;
    // Control is never reset between frames, so a frame without its own extension takes the values
    // last read.
    frame->disposal = control.disposal;
    frame->transparent = control.transparent;
    frame->delay = control.delay;
    frame->transparent_index = control.transparent_index;
    frame->loop_count = control.loop_count;
    // Entries beyond the colour map stay black; a local map takes precedence over the global one.
    frame->palette.fill(0);
    if (const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap) {
        int count = std::clamp(map->ColorCount, 0, 256);
        for (int i = 0; i < count; ++i) {
            frame->palette[i * 3] = map->Colors[i].Red;
            frame->palette[i * 3 + 1] = map->Colors[i].Green;
            frame->palette[i * 3 + 2] = map->Colors[i].Blue;
        }
    }
    // A frame with no pixels still has LZW data to skip.
    if (pixels == 0) return skip_image_data(gif);
    return read_rows(gif, frame->indices.data(), desc.Width, desc.Height, desc.Interlace);
}

// Draws the first frame at its place; everything else is transparent.
void draw_first_frame(const Surface& target, std::span<const GifFrame> frames) {
    uint32_t colours[256];
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0; // the frame's visible part
    if (!frames.empty()) {
        const GifFrame& f = frames[0];
        for (int i = 0; i < 256; ++i)
            colours[i] = 0xFF000000 | uint32_t(f.palette[i * 3]) << 16 |
                         uint32_t(f.palette[i * 3 + 1]) << 8 | f.palette[i * 3 + 2];
        // Only the first frame's palette and transparency are used here.
        if (f.transparent) colours[f.transparent_index & 0xFF] = kTransparentPixel;
        // The frame is clipped to the screen: a frame at left -3 and width 10 on a 5-wide screen
        // gives x0 0 and x1 5, and its rows are read from column 3.
        x0 = std::clamp(f.left, 0, target.width);
        x1 = std::clamp(f.left + f.width, x0, target.width);
        y0 = std::clamp(f.top, 0, target.height);
        y1 = std::clamp(f.top + f.height, y0, target.height);
    }
    for (int y = 0; y < target.height; ++y) {
        uint32_t* dst = target.row32(y);
        // With no frames, x0 equals x1, so every row is filled transparent and frames[0] is never
        // read.
        if (y < y0 || y >= y1 || x0 == x1) {
            std::fill(dst, dst + target.width, kTransparentPixel);
            continue;
        }
        const GifFrame& f = frames[0];
        const uint8_t* src = f.indices.data() + size_t(y - f.top) * size_t(f.width) + (x0 - f.left);
        std::fill(dst, dst + x0, kTransparentPixel);
        for (uint32_t *out = dst + x0, *end = dst + x1; out != end;) *out++ = colours[*src++];
        std::fill(dst + x1, dst + target.width, kTransparentPixel);
    }
}

} // namespace

void GifFrameList::start() {
    count_ = 0;
    index_bytes_ = 0;
}

GifFrame* GifFrameList::add(size_t pixels) {
    // The budget test subtracts instead of adding, so a huge pixel count cannot wrap the sum.
    if (count_ == kSlots || pixels > kMaxIndexBytes - index_bytes_) return nullptr;
    // Slots are created only when needed and then kept; resize reuses a slot's earlier capacity.
    if (count_ == slots_.size()) slots_.emplace_back();
    GifFrame& frame = slots_[count_++];
    frame.indices.resize(pixels);
    index_bytes_ += pixels;
    return &frame;
}

struct GifDecoder::Reader {
    MemorySource source;
    GifFileType* gif = nullptr;

    ~Reader() {
        if (gif) DGifCloseFile(gif, nullptr);
    }
};

GifDecoder::GifDecoder(std::span<const uint8_t> file)
    : reader_(std::make_unique<Reader>(Reader{{file}})) {}
GifDecoder::~GifDecoder() = default;

int GifDecoder::read_header() {
    int error = 0;
    // giflib pulls bytes through read_bytes from the Reader's source; its error code is not passed
    // on.
    reader_->gif = DGifOpen(&reader_->source, read_bytes, &error);
    if (!reader_->gif) return 100215;
    if (reader_->gif->SWidth > kMaxPictureSide || reader_->gif->SHeight > kMaxPictureSide)
        return 100091;
    width_ = reader_->gif->SWidth;
    height_ = reader_->gif->SHeight;
    return 0;
}

int GifDecoder::decode(const Surface& target, GifFrameList& frames) {
    GifFileType* gif = reader_->gif;
    // Without a successful read_header there is no handle, so decode fails.
    if (!gif) return 100215;
    frames.start();
    Control control;
    for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return 100215;
        // Any record other than image, extension and trailer fails, and a failed image or
        // extension read ends the decode.
        bool ok = record == TERMINATE_RECORD_TYPE ||
                  (record == IMAGE_DESC_RECORD_TYPE &&
                   read_frame(gif, reader_->source, control, frames)) ||
                  (record == EXTENSION_RECORD_TYPE && read_extension(gif, control));
        if (!ok) return 100215;
    }
    draw_first_frame(target, frames.frames());
    // alpha follows the last graphic control extension in the file, whichever frame it came
    // before.
    alpha_ = control.transparent != 0;
    return 0;
}

} // namespace qelmar::images
