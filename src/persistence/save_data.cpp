/*
 * Builds the blocks of a save and lays them out as save images. Each prepare function refuses what
 * loading would refuse, serializes into the shared scratch buffer and compresses behind a reserved
 * body header. It stores the body in blocks_ only on success, so a failure keeps whatever was
 * prepared for that block before. new_save_image writes the prepared records in block order behind
 * a header and directory that are filled in last. merge_into adds the records to an existing
 * image: it appends when no block is replaced and otherwise rebuilds the image record by record.
 */
#include "persistence/save_data.h"

#include <algorithm>
#include <cstring>

#include "script/variables.h"

namespace qelmar::persistence {
namespace {

// body must already hold kBodyHeaderSize bytes at `at`; the serialized header overwrites them.
void put_body_header(std::vector<uint8_t>& body, size_t at, const BodyHeader& h) {
    BinaryOut out;
    body_header_fields(out, h);
    std::copy(out.data().begin(), out.data().end(), body.begin() + ptrdiff_t(at));
}

// What loading refuses is never saved.
Outcome check_savable(const SavedVariable& s) {
    // An out-of-range type reports 101140 here and a long text 108070, where loading would give
    // 900000 and the long-text message.
    if (s.type < script::kInteger || s.type > script::kString) return Outcome::report(kWrongType);
    if (s.byte_count > kMaxVariableBytes) return Outcome::report(kTooLarge);
    for (const std::string& text : s.texts)
        if (text.size() > kMaxSavedText) return Outcome::report(kTooLarge);
    return {};
}

void write_header(std::vector<uint8_t>& image, const FileHeader& h) {
    BinaryOut out;
    file_header_fields(out, h);
    std::copy(out.data().begin(), out.data().end(), image.begin());
}

// A block record: the block's number, then its body; the directory notes where it starts.
void append_record(std::vector<uint8_t>& image, FileHeader& h, int block,
                   std::span<const uint8_t> body) {
    // The entry is the offset of the record's block number, taken before it is appended.
    // merge_into checks fits_positions first, so the 32-bit cast holds there.
    h.directory[size_t(block - 1)] = uint32_t(image.size());
    uint8_t number[4];
    store_le32(number, uint32_t(block));
    image.insert(image.end(), number, number + 4);
    image.insert(image.end(), body.begin(), body.end());
}

// Positions in a save image are 32 bits wide.
bool fits_positions(uint64_t image_size) {
    return image_size <= UINT32_MAX;
}

uint64_t records_size(const SaveData& data, int last) {
    uint64_t size = 0;
    for (int n = 1; n <= last; ++n)
        if (data.prepared(n)) size += 4 + data.body(n).size();
    return size;
}

} // namespace

void SaveData::discard() {
    for (auto& block : blocks_)
        if (!block.empty()) std::vector<uint8_t>().swap(block);
}

BinaryOut& SaveData::fresh_scratch() {
    // The capacity is kept for reuse, but the previous contents are gone, so a caller must read
    // them before the next call.
    scratch_.data().clear();
    return scratch_;
}

bool SaveData::append_stream(std::vector<uint8_t>& body, uint8_t kind, uint16_t variable,
                             std::span<const uint8_t> unpacked) {
    size_t at = body.size();
    // Room for the header is reserved first, and compress appends the packed stream behind it. On
    // failure, body is cut back to its former size.
    body.resize(at + kBodyHeaderSize);
    if (!deflater_.compress(unpacked, body)) {
        body.resize(at);
        return false;
    }
    // The payload length is what compress added: with at = 0 and 100 packed bytes it is
    // body.size() - 0 - kBodyHeaderSize = 100.
    put_body_header(body, at,
                    {kind, 1, variable, uint32_t(body.size() - at - kBodyHeaderSize),
                     uint32_t(unpacked.size())});
    return true;
}

bool SaveData::append_variable(std::vector<uint8_t>& body, uint8_t kind, uint16_t number,
                               const SavedVariable& saved) {
    BinaryOut& out = fresh_scratch();
    saved_variable_fields(out, saved);
    return append_stream(body, kind, number, out.data());
}

Outcome SaveData::prepare_variable(int block, const script::Variable& v, uint16_t number,
                                   bool whole, int64_t element) {
    SavedVariable saved = whole ? saved_whole(v) : saved_element(v, element);
    if (Outcome o = check_savable(saved); !o.ok()) return o;
    std::vector<uint8_t> body;
    if (!append_variable(body, kVariableBlock, number, saved))
        return Outcome::say(Message::CompressError);
    // Stored only after both steps succeed, replacing any body prepared for this block.
    blocks_[size_t(block)] = std::move(body);
    return {};
}

Outcome SaveData::prepare_group(int block, const script::Variables& variables, uint8_t kind,
                                uint8_t type) {
    // The outer group header is reserved here and written once the totals are known.
    std::vector<uint8_t> body(kBodyHeaderSize);
    uint64_t unpacked = 0;
    // Members are named by 16 bits: no variable beyond them can be one.
    size_t count = std::min<size_t>(variables.size(), 65536);
    for (size_t n = 0; n < count; ++n) {
        const script::Variable& v = variables.at(int32_t(n));
        // Only variables of the given kind and type join the group, each as a member stream named
        // by its number.
        if (v.kind != kind || v.type != type) continue;
        SavedVariable saved = saved_whole(v);
        if (Outcome o = check_savable(saved); !o.ok()) return o;
        if (!append_variable(body, kVariableBlock, uint16_t(n), saved))
            return Outcome::say(Message::CompressError);
        // scratch_ still holds this member's serialized form, which append_variable just filled.
        // Each member counts its header plus that size.
        unpacked += kBodyHeaderSize + scratch_.data().size();
    }
    uint64_t payload = body.size() - kBodyHeaderSize;
    // Any failure returns before blocks_ is touched. A group with no members stores a header with
    // a payload length of 0.
    if (payload > UINT32_MAX || unpacked > kMaxUnpacked) return Outcome::report(kTooLarge);
    put_body_header(body, 0, {kGroupBlock, 1, 0, uint32_t(payload), uint32_t(unpacked)});
    blocks_[size_t(block)] = std::move(body);
    return {};
}

Outcome SaveData::prepare_picture(int block, const PictureView& picture) {
    // The width is checked before the area, in the same order as loading.
    if (picture.width > kMaxPictureWidth)
        return Outcome::say(Message::PictureTooWide, picture.width, picture.height);
    if (picture.width < 1 || picture.height < 1) return Outcome::report(kBadPicture);
    uint64_t pixel_bytes = uint64_t(picture.width) * 4 * uint64_t(picture.height);
    // For example, 100×50 pixels give 20000 pixel bytes, which are refused only when they plus the
    // lead exceed kMaxUnpacked.
    if (pixel_bytes + kPictureLeadSize > kMaxUnpacked) return Outcome::report(kTooLarge);

    PictureHeader header;
    header.pixel_bytes = uint32_t(pixel_bytes);
    header.alpha = picture.alpha ? 1 : 0;
    header.width = picture.width;
    header.height = picture.height;
    BinaryOut& out = fresh_scratch();
    picture_header_fields(out, header);
    std::vector<uint8_t>& unpacked = out.data();
    size_t at = unpacked.size();
    size_t row_bytes = size_t(picture.width) * 4;
    // Resizing zero-fills, so a missing buffer, or one whose size differs from the picture, saves
    // as all zero.
    unpacked.resize(at + size_t(pixel_bytes)); // a layer without a buffer is all zero
    const Surface& pixels = picture.pixels;
    if (!pixels.empty() && pixels.width == picture.width && pixels.height == picture.height)
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(unpacked.data() + at + size_t(y) * row_bytes, pixels.row(y), row_bytes);

    std::vector<uint8_t> body;
    if (!append_stream(body, kPictureBlock, 0, unpacked))
        return Outcome::say(Message::CompressError);
    blocks_[size_t(block)] = std::move(body);
    return {};
}

Outcome SaveData::pack_memory_slots() {
    std::vector<uint8_t> body(kBodyHeaderSize);
    uint64_t unpacked = 0;
    // Each slot gets 8 bytes, its size and its packed length, followed by its stream. An empty
    // slot is written as 0, 0 with no stream, which restore_memory_slots skips.
    for (const std::vector<uint8_t>& slot : slots_) {
        size_t at = body.size();
        body.resize(at + 8);
        if (!slot.empty() && !deflater_.compress(slot, body))
            return Outcome::say(Message::CompressError);
        store_le32(body.data() + at, uint32_t(slot.size()));
        store_le32(body.data() + at + 4, uint32_t(body.size() - at - 8));
        unpacked += 8 + slot.size();
    }
    uint64_t payload = body.size() - kBodyHeaderSize;
    // Returning here leaves the slot archive that was prepared before.
    if (payload > UINT32_MAX || unpacked > kMaxUnpacked) return Outcome::report(kTooLarge);
    put_body_header(body, 0, {kVariableBlock, 1, 0, uint32_t(payload), uint32_t(unpacked)});
    blocks_[kSlotArchiveBlock] = std::move(body);
    return {};
}

std::vector<uint8_t> new_save_image(const SaveData& data, int last) {
    std::vector<uint8_t> image;
    image.reserve(kRecordsStart + size_t(records_size(data, last)));
    // The header and directory are left zero and written last, once every record's offset is
    // known.
    image.resize(kRecordsStart);
    FileHeader h;
    for (int n = 1; n <= last; ++n) {
        if (!data.prepared(n)) continue;
        append_record(image, h, n, data.body(n));
        ++h.count;
    }
    write_header(image, h);
    return image;
}

void SaveData::write_memory_slot(int slot) {
    // The image holds blocks 1 to kBlockCount - 1, so the slot archive in the last block is never
    // stored inside a slot. Every prepared block is then dropped.
    slots_[size_t(slot)] = new_save_image(*this, kBlockCount - 1);
    discard();
}

Outcome SaveData::merge_into(std::vector<uint8_t>& image) const {
    // An empty image becomes a new one holding every prepared block, the slot archive included.
    if (image.empty()) {
        if (!fits_positions(kRecordsStart + records_size(*this, kBlockCount)))
            return Outcome::report(kTooLarge);
        image = new_save_image(*this, kBlockCount);
        return {};
    }
    BinaryIn in(image);
    FileHeader h;
    file_header_fields(in, h);
    if (h.magic != FileHeader{}.magic) return Outcome::report(kNotSaveFile);
    if (h.version != kSaveVersion) return Outcome::report(kWrongVersion);
    if (!in.ok()) return Outcome::report(kNotSaveFile); // too short for its directory
    // Replacing drops old records, so the rebuilt image is never larger than grown; it serves as a
    // bound for both the reserve and the position check.
    uint64_t grown = image.size() + records_size(*this, kBlockCount);

    bool replacing = false;
    // The appending path is taken only when no prepared block already has a record in the image.
    for (int n = 1; n <= kBlockCount; ++n)
        replacing = replacing || (prepared(n) && h.directory[size_t(n - 1)] != 0);

    if (!replacing) {
        // Every new block goes behind the existing records, which stay as they are.
        for (uint32_t at : h.directory)
            if (at != 0 && (at < kRecordsStart || image.size() - kRecordHeaderSize < at))
                return Outcome::report(kNotSaveFile);
        if (!fits_positions(grown)) return Outcome::report(kTooLarge);
        image.reserve(size_t(grown));
        h.capacity = kBlockCount;
        for (int n = 1; n <= kBlockCount; ++n) {
            if (!prepared(n)) continue;
            append_record(image, h, n, body(n));
            ++h.count;
        }
        write_header(image, h);
        return {};
    }

    // The existing records in their order, each checked before anything is written.
    struct Record {
        int number;
        size_t at, size;
    };
    std::vector<Record> records;
    // Records are walked end to end. Each must hold a full record header and a payload inside the
    // image, or nothing is rebuilt.
    for (size_t at = kRecordsStart; at < image.size();) {
        if (image.size() - at < kRecordHeaderSize) return Outcome::report(kNotSaveFile);
        uint32_t number = load_le32(image.data() + at);
        if (number < 1 || number > uint32_t(kBlockCount))
            return Outcome::say(Message::BadBlockNumber, int32_t(number));
        uint32_t payload = load_le32(image.data() + at + 8);
        if (payload > image.size() - at - kRecordHeaderSize) return Outcome::report(kNotSaveFile);
        records.push_back({int(number), at, kRecordHeaderSize + payload});
        at += kRecordHeaderSize + payload;
    }
    if (!fits_positions(grown)) return Outcome::report(kTooLarge);

    std::vector<uint8_t> merged;
    merged.reserve(size_t(grown));
    merged.resize(kRecordsStart);
    // The rebuilt header keeps the old fields but starts with an empty directory, which the copy
    // loop fills again.
    FileHeader m = h;
    m.directory.fill(0);
    std::array<bool, kBlockCount + 1> written{};
    for (const Record& r : records) {
        // The first record of a prepared block is replaced where it stood, keeping the file's
        // order and leaving the count as it was.
        if (prepared(r.number) && !written[size_t(r.number)]) {
            append_record(merged, m, r.number, body(r.number));
            written[size_t(r.number)] = true;
        } else {
            // A damaged file may hold several records of one block: the directory keeps naming
            // the one it named (never a stale copy of a block just replaced); the others are
            // carried over unnamed.
            if (!prepared(r.number) && h.directory[size_t(r.number - 1)] == r.at)
                m.directory[size_t(r.number - 1)] = uint32_t(merged.size());
            auto from = image.begin() + ptrdiff_t(r.at);
            merged.insert(merged.end(), from, from + ptrdiff_t(r.size));
        }
    }
    // Prepared blocks that had no record go at the end, each adding to the count. For example,
    // records 3 and 7, with 7 and 9 prepared, become 3, new 7, new 9.
    for (int n = 1; n <= kBlockCount; ++n) {
        if (!prepared(n) || written[size_t(n)]) continue;
        append_record(merged, m, n, body(n));
        ++m.count;
    }
    write_header(merged, m);
    // image is replaced only here, so any refusal above leaves it as it was.
    image.swap(merged);
    return {};
}

} // namespace qelmar::persistence
