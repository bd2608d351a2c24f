// Save data in memory: the 1024 prepared data blocks, the 500 memory save slots, and the save
// images they are written into. One `SaveData` lives in the engine.
//
// Saving has two stages. A script first prepares numbered blocks (a variable or one element, a
// layer picture, or every variable of one kind byte and type); then every prepared block is
// written at once into a memory save slot or a save file, which merges them with the blocks it
// holds. Each block body is compressed with zlib; block 1024 carries the memory save slots.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/serializer.h"
#include "persistence/layer_pictures.h"
#include "persistence/outcome.h"
#include "persistence/save_format.h"
#include "persistence/zlib_streams.h"

namespace qelmar::script {
struct Variable;
class Variables;
} // namespace qelmar::script

namespace qelmar::persistence {

class SaveData {
  public:
    bool prepared(int block) const { return !blocks_[size_t(block)].empty(); }
    // The body of a prepared block (empty when it is not prepared).
    std::span<const uint8_t> body(int block) const { return blocks_[size_t(block)]; }
    // Discards every prepared block.
    void discard();

    // Prepares block `block` (1 to 1024, not prepared yet). A block holds nothing that loading
    // would refuse: a variable without a type (101140), data above 40 000 000 bytes or a text
    // above 4096 bytes (108070), a picture wider than 8192 pixels or without pixels.
    Outcome prepare_variable(int block, const script::Variable& v, uint16_t number, bool whole,
                             int64_t element);
    // Every variable whose kind byte is `kind` and whose type is `type`, in number order.
    Outcome prepare_group(int block, const script::Variables& variables, uint8_t kind,
                          uint8_t type);
    Outcome prepare_picture(int block, const PictureView& picture);
    // Block 1024 becomes the archive of the memory save slots, whatever it held.
    Outcome pack_memory_slots();

    // Writes the prepared blocks 1 to 1023 into memory save slot `slot` (0 to 499), replacing
    // what it held; then discards every prepared block.
    void write_memory_slot(int slot);
    std::span<const uint8_t> memory_slot(int slot) const { return slots_[size_t(slot)]; }
    std::array<std::vector<uint8_t>, kMemorySlotCount>& memory_slots() { return slots_; }

    // Merges the prepared blocks into the save-file image `image` (empty: a new file): blocks
    // that the image holds are replaced where they stand, the others appended in ascending
    // order. The image is checked whole before anything is built; on failure it is unchanged.
    // The blocks stay prepared.
    Outcome merge_into(std::vector<uint8_t>& image) const;

    Inflater& inflater() { return inflater_; }

  private:
    // The unpacked form goes into the scratch buffer, kept from one block to the next.
    BinaryOut& fresh_scratch();
    bool append_stream(std::vector<uint8_t>& body, uint8_t kind, uint16_t variable,
                       std::span<const uint8_t> unpacked);
    bool append_variable(std::vector<uint8_t>& body, uint8_t kind, uint16_t number,
                         const SavedVariable& saved);

    std::array<std::vector<uint8_t>, kBlockCount + 1> blocks_; // [0] unused
    std::array<std::vector<uint8_t>, kMemorySlotCount> slots_;
    Deflater deflater_;
    Inflater inflater_;
    BinaryOut scratch_;
};

// A save image of prepared blocks alone (a new save file: blocks 1 to `last`).
std::vector<uint8_t> new_save_image(const SaveData& blocks, int last);

} // namespace qelmar::persistence
