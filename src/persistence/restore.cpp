/*
 * Reads one block out of a save image and restores it into variables, a layer or the memory save
 * slots. read_block fetches and bounds-checks a record and its packed payload through a
 * SaveSource, which is either a memory span or a file read with pread. The restore functions then
 * inflate the payload with inflate_exactly, which sizes the output before inflating. Each one
 * checks all its data before writing: variables go through check_target and then apply, groups
 * hold every member until all have passed, pictures are checked before the layer is recreated, and
 * memory slots fill a local array that is swapped in at the end.
 */
#include "persistence/restore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "common/serializer.h"
#include "script/variables.h"

namespace qelmar::persistence {
namespace {

// Reported with the member's number when a group block names a variable that is not declared.
constexpr int kUndeclared = 108010;

// Room for an unpacked form; false when its size cannot be real or memory runs out.
enum class Sized { Ok, Impossible, NoMemory };
Sized size_for(std::vector<uint8_t>& out, uint64_t unpacked, size_t packed) {
    // A stated size above kMaxUnpacked or above inflate_limit of the packed length is refused
    // before any allocation, so a short stream cannot demand a huge buffer.
    if (unpacked > kMaxUnpacked || unpacked > inflate_limit(packed)) return Sized::Impossible;
    try {
        out.resize(size_t(unpacked));
    } catch (const std::bad_alloc&) {
        return Sized::NoMemory;
    }
    return Sized::Ok;
}

// Inflates a stream that must give `unpacked` bytes.
Outcome inflate_exactly(Inflater& inflater, std::span<const uint8_t> packed, uint64_t unpacked,
                        std::vector<uint8_t>& out) {
    switch (size_for(out, unpacked, packed.size())) {
    case Sized::Ok:
        break;
    case Sized::Impossible:
        return Outcome::say(Message::UncompressError);
    case Sized::NoMemory:
        // The block number is not known here, so the message names block 0 with the packed and
        // stated lengths.
        return Outcome::say(Message::NoMemory, 0, int64_t(packed.size()), int64_t(unpacked));
    }
    if (!inflater.uncompress(packed, out)) return Outcome::say(Message::UncompressError);
    return {};
}

// The checks of a saved variable against the variable it goes into, in the engine's order.
Outcome check_target(const ReadVariable& r, const script::Variable& target, bool whole) {
    const SavedVariable& v = r.value;
    // The type range is checked first, so a corrupt type reports 900000 rather than a mismatch
    // with the target.
    if (v.type < script::kInteger || v.type > script::kString) return Outcome::report(kDamaged);
    if (v.type != target.type) return Outcome::report(kTypeMismatch, target.type);
    if (v.dimensions.size() > size_t(kMaxDimensions)) return Outcome::report(kDamaged);
    if (v.byte_count > kMaxVariableBytes) return Outcome::report(kTooLarge);
    if (whole) {
        // A whole variable must match the target dimension by dimension: a saved 3×4 array going
        // into a declared 4×3 one reports 108090.
        if (v.dimensions.size() != size_t(target.dimension_count))
            return Outcome::report(kDimensionCount);
        for (size_t k = 0; k < v.dimensions.size(); ++k)
            if (v.dimensions[k] != uint32_t(target.dimensions[k]))
                return Outcome::report(kDimensionSizes);
    } else if (!v.dimensions.empty()) {
        // A single element takes only a saved scalar; any saved dimensions report a count
        // mismatch.
        return Outcome::report(kDimensionCount);
    }
    // Data that disagrees with its dimensions is reported only after every shape check.
    if (!r.data_ok) return Outcome::report(kDamaged);
    for (const std::string& text : v.texts)
        if (text.size() > kMaxSavedText) return Outcome::say(Message::LongText);
    return {};
}

// Copies the checked values in, never past the target's storage.
void apply(const SavedVariable& v, script::Variable& target, bool whole, int64_t element) {
    // An element outside the target is skipped silently, after check_target has passed.
    if (!whole && !target.has(element)) return;
    size_t first = whole ? 0 : size_t(element);
    auto copy = [first](const auto& from, auto& to) {
        // Copying is clipped to the target. For 10 integers and element 9, n = min(1, 10 - 9) = 1.
        // A first index at or past the end copies nothing.
        if (first >= to.size()) return;
        size_t n = std::min(from.size(), to.size() - first);
        std::copy(from.begin(), from.begin() + ptrdiff_t(n), to.begin() + ptrdiff_t(first));
    };
    switch (v.type) {
    case script::kInteger:
        copy(v.integers, target.integers);
        break;
    case script::kReal:
        copy(v.reals, target.reals);
        break;
    case script::kString:
        copy(v.texts, target.texts);
        break;
    default:
        break;
    }
}

// Inflates and reads one variable's unpacked form.
Outcome read_variable(Inflater& inflater, std::span<const uint8_t> packed, uint64_t unpacked,
                      ReadVariable& out) {
    std::vector<uint8_t> bytes;
    if (Outcome o = inflate_exactly(inflater, packed, unpacked, bytes); !o.ok()) return o;
    // A data mismatch is not an error here; it is kept in data_ok, which check_target reports.
    out = read_saved_variable(bytes);
    return {};
}

} // namespace

bool MemorySource::read(uint64_t offset, std::span<uint8_t> out) {
    // Written as a subtraction so that offset + out.size() cannot wrap.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

int FileSource::open(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // fd_ stays open on the failing paths below; the destructor closes it.
    if (fd_ < 0) return errno;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    // A directory can be opened read-only, so it is refused here with EISDIR.
    if (S_ISDIR(st.st_mode)) return EISDIR;
    size_ = uint64_t(st.st_size);
    return 0;
}

bool FileSource::read(uint64_t offset, std::span<uint8_t> out) {
    if (offset > size_ || out.size() > size_ - offset) return false;
    for (size_t done = 0; done < out.size();) {
        // pread leaves the file offset alone and may return fewer bytes than asked, so the loop
        // resumes from done. An interrupted call is retried, while end of file or any other error
        // fails the read.
        ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

Outcome read_block(SaveSource& source, int block, StoredBlock& out) {
    std::array<uint8_t, 8> head{};
    if (!source.read(0, head) || std::memcmp(head.data(), FileHeader{}.magic.data(), 4) != 0)
        return Outcome::report(kNotSaveFile);
    if (load_le32(head.data() + 4) != kSaveVersion) return Outcome::report(kWrongVersion);
    std::array<uint8_t, 4> entry{};
    // Directory entries are 4 bytes each after the file header, so block 1's entry is at
    // kFileHeaderSize.
    if (!source.read(kFileHeaderSize + 4 * uint64_t(block - 1), entry))
        return Outcome::say(Message::LoadError);
    uint64_t at = load_le32(entry.data());
    if (at == 0) return Outcome::report(kNoBlock);

    std::array<uint8_t, kBodyHeaderSize> header{};
    // A record opens with the 4-byte block number that append_record writes, so the body header
    // follows at at + 4.
    if (at < kRecordsStart || !source.read(at + 4, header)) return Outcome::say(Message::LoadError);
    BinaryIn in(header);
    body_header_fields(in, out.header);
    uint64_t payload_at = at + kRecordHeaderSize;
    if (out.header.payload_length > source.size() - payload_at)
        return Outcome::say(Message::LoadError);
    try {
        out.payload.resize(out.header.payload_length);
    } catch (const std::bad_alloc&) {
        // Unlike inflate_exactly, this message can name the block.
        return Outcome::say(Message::NoMemory, block, out.header.payload_length,
                            out.header.unpacked_length);
    }
    if (!source.read(payload_at, out.payload)) return Outcome::say(Message::LoadError);
    return {};
}

Outcome restore_variable(Inflater& inflater, const StoredBlock& block, script::Variables& variables,
                         const VariableTarget& target) {
    // A target that is not declared restores nothing, and the load still counts as done.
    if (!variables.exists(target.number)) return {};
    ReadVariable saved;
    if (Outcome o = read_variable(inflater, block.payload, block.header.unpacked_length, saved);
        !o.ok())
        return o;
    script::Variable& v = variables.at(target.number);
    if (Outcome o = check_target(saved, v, target.whole); !o.ok()) return o;
    apply(saved.value, v, target.whole, target.element);
    return {};
}

Outcome restore_group(Inflater& inflater, const StoredBlock& block, script::Variables& variables) {
    struct Member {
        int32_t number;
        ReadVariable saved;
    };
    std::vector<Member> members;
    // The payload is a run of member streams, each with its own body header, as prepare_group
    // writes them.
    ByteReader r(block.payload);
    uint64_t total = 0; // the members are all held until every one has been checked
    while (r.remaining() > 0) {
        BodyHeader h;
        BinaryIn in(r.bytes(kBodyHeaderSize));
        body_header_fields(in, h);
        if (!r.ok() || h.payload_length > r.remaining()) return Outcome::say(Message::LoadError);
        // All members are held at once, so the running sum of their stated sizes is capped.
        total += h.unpacked_length;
        if (total > kMaxUnpacked)
            return Outcome::say(Message::NoMemory, 0, block.header.payload_length, int64_t(total));
        Member m{h.variable, {}};
        if (Outcome o =
                read_variable(inflater, r.bytes(h.payload_length), h.unpacked_length, m.saved);
            !o.ok())
            return o;
        if (!variables.exists(m.number)) return Outcome::report(kUndeclared, m.number);
        if (Outcome o = check_target(m.saved, variables.at(m.number), true); !o.ok()) return o;
        members.push_back(std::move(m));
    }
    // Members are applied only after every one has passed. If two members name one variable, the
    // later one wins.
    for (const Member& m : members) apply(m.saved.value, variables.at(m.number), true, 0);
    return {};
}

Outcome restore_picture(Inflater& inflater, const StoredBlock& block, LayerPictures& layers,
                        std::string_view path) {
    std::vector<uint8_t> unpacked;
    if (Outcome o =
            inflate_exactly(inflater, block.payload, block.header.unpacked_length, unpacked);
        !o.ok())
        return o;
    BinaryIn in(unpacked);
    PictureHeader h;
    picture_header_fields(in, h);
    if (!in.ok() || h.header_length != kPictureHeaderSize) return Outcome::report(kBadPicture);
    if (h.width > kMaxPictureWidth) return Outcome::say(Message::PictureTooWide, h.width, h.height);
    // Negative sizes are clamped to 0 so they cannot wrap into a large unsigned product; the next
    // check refuses them. A 3×2 picture needs 24 pixel bytes, and its unpacked form must then be
    // exactly kPictureLeadSize + 24 bytes.
    uint64_t pixel_bytes = uint64_t(std::max(h.width, 0)) * 4 * uint64_t(std::max(h.height, 0));
    if (h.width < 1 || h.height < 1 || h.pixel_bytes != pixel_bytes ||
        unpacked.size() - kPictureLeadSize != pixel_bytes)
        return Outcome::report(kBadPicture);

    PictureView picture;
    // All checks come before this call, because recreate destroys the layer and its sub-layers.
    LayerResult made = layers.recreate(path, h.width, h.height, picture_alpha(h), picture);
    if (made.error) {
        Outcome o = Outcome::report(made.error);
        o.name = made.name;
        return o;
    }
    const Surface& to = picture.pixels;
    size_t row_bytes = size_t(h.width) * 4;
    // Pixels are copied only into a buffer of the saved size. Otherwise the layer keeps the
    // all-zero picture that recreate made.
    if (!to.empty() && to.width == h.width && to.height == h.height)
        for (int y = 0; y < h.height; ++y)
            std::memcpy(to.row(y), unpacked.data() + kPictureLeadSize + size_t(y) * row_bytes,
                        row_bytes);
    return {};
}

Outcome restore_memory_slots(Inflater& inflater, const StoredBlock& block,
                             std::array<std::vector<uint8_t>, kMemorySlotCount>& slots) {
    std::array<std::vector<uint8_t>, kMemorySlotCount> loaded;
    ByteReader r(block.payload);
    uint64_t total = 0;
    for (std::vector<uint8_t>& slot : loaded) {
        // Each slot entry holds the unpacked size, the packed length and then the stream, as
        // pack_memory_slots writes it.
        uint32_t used = r.u32(), packed = r.u32();
        std::span<const uint8_t> stream = r.bytes(packed);
        total += used;
        if (!r.ok() || total > kMaxUnpacked) return Outcome::say(Message::LoadError);
        // A slot saved empty has no stream, so its entry in loaded stays empty.
        if (used == 0) continue;
        if (!inflate_exactly(inflater, stream, used, slot).ok())
            return Outcome::say(Message::LoadError);
    }
    // Every slot is replaced at once, and only after all of them have inflated.
    slots.swap(loaded);
    return {};
}

} // namespace qelmar::persistence
