// The save-data format: block bodies, the unpacked forms of a variable and of a layer picture,
// the save-file image with its directory, and the archive of the memory save slots. Each layout
// is listed once, as a field list over the two-way serializer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/serializer.h"

namespace qelmar::script {
struct Variable;
}

namespace qelmar::persistence {

inline constexpr int kBlockCount = 1024;       // blocks 1 to 1024
inline constexpr int kSlotArchiveBlock = 1024; // the block that carries the memory save slots
inline constexpr int kMemorySlotCount = 500;   // slots 0 to 499
inline constexpr uint32_t kSaveVersion = 480;
inline constexpr size_t kFileHeaderSize = 16;
inline constexpr size_t kRecordsStart = kFileHeaderSize + 4 * kBlockCount; // 4112
inline constexpr size_t kBodyHeaderSize = 12;
inline constexpr size_t kRecordHeaderSize = 4 + kBodyHeaderSize; // block number + body header
inline constexpr uint32_t kPictureHeaderSize = 1600;
inline constexpr int kMaxPictureWidth = 8192;
inline constexpr uint32_t kMaxVariableBytes = 40'000'000;
inline constexpr uint32_t kMaxSavedText = 4096;
inline constexpr int kMaxDimensions = 8;
// No unpacked form may be larger, nor all members of a group or all memory save slots together:
// it bounds what a hostile save image can make a load allocate (and saving keeps to it).
inline constexpr uint64_t kMaxUnpacked = uint64_t(1) << 30;

enum BlockKind : uint8_t { kVariableBlock = 0, kPictureBlock = 1, kGroupBlock = 2 };

// The 12 bytes in front of every block body, group member and slot archive.
struct BodyHeader {
    uint8_t kind = kVariableBlock;
    uint8_t one = 1;
    uint16_t variable = 0; // the variable's number: a variable block, a group member
    uint32_t payload_length = 0;
    uint32_t unpacked_length = 0;
};

template <class Io, class H> void body_header_fields(Io& io, H& h) {
    io.value(h.kind);
    io.value(h.one);
    io.value(h.variable);
    io.value(h.payload_length);
    io.value(h.unpacked_length);
}

// The first 4112 bytes of a save file or a memory save slot.
struct FileHeader {
    std::string magic = "QMSD";
    uint32_t version = kSaveVersion;
    uint32_t count = 0; // blocks stored
    uint32_t capacity = kBlockCount;
    // Block n's record starts at directory[n - 1]; 0 when the block is absent.
    std::array<uint32_t, kBlockCount> directory{};
};

template <class Io, class H> void file_header_fields(Io& io, H& h) {
    io.tag(h.magic);
    io.value(h.version);
    io.value(h.count);
    io.value(h.capacity);
    io.array(h.directory);
}

// The unpacked form of a variable block: a whole variable, or one element with no dimensions.
struct SavedVariable {
    uint32_t type = 0; // 1 integer, 2 real, 3 string
    std::vector<uint32_t> dimensions;
    uint32_t byte_count = 0; // of the data that follows
    std::vector<int64_t> integers;
    std::vector<double> reals;
    std::vector<std::string> texts;

    // The number of values the dimensions give (1 without dimensions); saturates far above any
    // real count.
    uint64_t element_count() const;
};

// The data of a saved variable, `count` values of its type; reading resizes the vectors first
// (counts that the remaining bytes cannot hold fail the read).
template <class Io, class V> void saved_values_fields(Io& io, V& v, uint64_t count) {
    auto each = [&](auto& items, size_t min_bytes, auto&& field) {
        if constexpr (Io::reading) {
            if (!io.plausible(int64_t(std::min<uint64_t>(count, INT64_MAX)), min_bytes)) return;
            items.resize(size_t(count));
        }
        for (auto& item : items) field(item);
    };
    switch (v.type) {
    case 1:
        each(v.integers, 8, [&](auto& x) { io.value(x); });
        break;
    case 2:
        each(v.reals, 8, [&](auto& x) { io.value(x); });
        break;
    case 3:
        each(v.texts, 4, [&](auto& s) { io.template sized_text<uint32_t>(s); });
        break;
    default:
        break;
    }
}

template <class Io, class V> void saved_variable_fields(Io& io, V& v) {
    io.value(v.type);
    io.template counted<uint32_t>(v.dimensions, 4, [&](auto& size) { io.value(size); });
    io.value(v.byte_count);
    if (v.dimensions.size() <= size_t(kMaxDimensions))
        saved_values_fields(io, v, v.element_count());
}

// A whole variable, or element `element` of it (a value outside the variable reads as 0, 0.0 or
// an empty text, as scripts read it).
SavedVariable saved_whole(const script::Variable& v);
SavedVariable saved_element(const script::Variable& v, int64_t element);

// What reading an unpacked variable found. The checks run in the engine's order: the type first
// (against the target), then the dimension count, then the size, then the target's shape.
struct ReadVariable {
    SavedVariable value;
    bool data_ok = false; // the values are all there, match the dimensions and fill the byte count
};
ReadVariable read_saved_variable(std::span<const uint8_t> unpacked);

// The unpacked form of a picture block: header length, pixel byte count, a 1600-byte header
// (width at 120 and height at 124; our own tag at 0 with the alpha flag at 4), then the pixels.
struct PictureHeader {
    uint32_t header_length = kPictureHeaderSize;
    uint32_t pixel_bytes = 0;
    std::string tag = "QLPA";
    uint32_t alpha = 0;
    int32_t width = 0, height = 0;
};
inline constexpr size_t kPictureLeadSize = 8 + kPictureHeaderSize; // before the pixels

template <class Io, class H> void picture_header_fields(Io& io, H& h) {
    io.value(h.header_length);
    io.value(h.pixel_bytes);
    io.tag(h.tag);
    io.value(h.alpha);
    io.zeros(120 - 8);
    io.value(h.width);
    io.value(h.height);
    io.zeros(kPictureHeaderSize - 128);
}

// A save image's field list cannot say whether it is ours; the alpha flag counts only with our
// tag (a picture saved without it had none).
bool picture_alpha(const PictureHeader& h);

} // namespace qelmar::persistence
