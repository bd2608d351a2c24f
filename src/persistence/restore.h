// Loading a block: read from a save image, checked whole, then restored. A block that fails any
// check changes nothing: no variable, layer or memory save slot is touched before every size,
// type, dimension and member has been checked against what it is restored into.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "persistence/layer_pictures.h"
#include "persistence/outcome.h"
#include "persistence/save_format.h"
#include "persistence/zlib_streams.h"

namespace qelmar::script {
struct Variable;
class Variables;
} // namespace qelmar::script

namespace qelmar::persistence {

// Where a save image is read from, a piece at a time: a memory save slot or a save file.
class SaveSource {
  public:
    virtual ~SaveSource() = default;
    virtual uint64_t size() const = 0;
    // Reads `out.size()` bytes from `offset`; false when they are not all there.
    virtual bool read(uint64_t offset, std::span<uint8_t> out) = 0;
};

class MemorySource final : public SaveSource {
  public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t offset, std::span<uint8_t> out) override;

  private:
    std::span<const uint8_t> bytes_;
};

class FileSource final : public SaveSource {
  public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    // 0, or the system's error number when the file cannot be opened for reading.
    int open(const std::filesystem::path& path);
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, std::span<uint8_t> out) override;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

struct StoredBlock {
    BodyHeader header;
    std::vector<uint8_t> payload;
};

// Reads block `block` (1 to 1024) of a save image: magic (108030) and version (108040), its
// directory entry (102110 when it is 0), and a record and payload inside the image (otherwise
// the load error message).
Outcome read_block(SaveSource& source, int block, StoredBlock& out);

// What VAR names: a whole variable or one element.
struct VariableTarget {
    int32_t number = -1;
    bool whole = false;
    int64_t element = 0;
};

// A variable block into the target. Reports in order: the saved type (900000 when it is no
// type, 102120 when it is not the target's), the dimension count (900000), the size (108070),
// the target's shape (108080, 108090), data that does not match its dimensions (900000); a text
// above 4096 bytes gives the long-text message.
Outcome restore_variable(Inflater& inflater, const StoredBlock& block, script::Variables& variables,
                         const VariableTarget& target);
// A group block: every member into the variable it names, as a whole variable; a member naming
// no variable reports 108010.
Outcome restore_group(Inflater& inflater, const StoredBlock& block, script::Variables& variables);
// A picture block into the layer at `path`, made again with the saved size and alpha flag.
Outcome restore_picture(Inflater& inflater, const StoredBlock& block, LayerPictures& layers,
                        std::string_view path);
// Block 1024 into the memory save slots: each saved slot takes its image, the others become
// empty.
Outcome restore_memory_slots(Inflater& inflater, const StoredBlock& block,
                             std::array<std::vector<uint8_t>, kMemorySlotCount>& slots);

} // namespace qelmar::persistence
