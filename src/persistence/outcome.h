// How a save or a load ended: done, a numbered report, or one of the plain messages that the
// save and load commands show instead of a report.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qelmar::persistence {

enum class Message : uint8_t {
    None,
    CompressError,   // compression ran out of memory
    LoadError,       // a block or slot archive that does not fit its image
    UncompressError, // a stream that does not inflate to its stated size
    NoMemory,        // a block too large to allocate (numbers: block, payload and unpacked length)
    LongText,        // a saved text longer than 4096 bytes: the save file is suspect
    BadBlockNumber,  // a record of an existing save file with a block number outside 1 to 1024
    PictureTooWide,  // a picture wider than 8192 pixels (numbers: width, height); then 100010
};

struct Outcome {
    int code = 0; // a numbered report, or 0
    Message message = Message::None;
    std::array<int64_t, 3> numbers{}; // what the message or the report names
    std::string name;                 // the argument of a layer report

    bool ok() const { return code == 0 && message == Message::None; }

    static Outcome report(int code, int64_t number = 0) {
        return {code, Message::None, {number}, {}};
    }
    static Outcome say(Message m, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
        return {m == Message::PictureTooWide ? 100010 : 0, m, {a, b, c}, {}};
    }
};

// Report codes that the save code itself decides.
inline constexpr int kDamaged = 900000;      // a saved type or dimension count out of range
inline constexpr int kNoBlock = 102110;      // the block is not in the save image
inline constexpr int kTypeMismatch = 102120; // numbers[0]: the target's type
inline constexpr int kNotSaveFile = 108030;
inline constexpr int kWrongVersion = 108040;
inline constexpr int kPictureIntoVariable = 108050;
inline constexpr int kTooLarge = 108070;
inline constexpr int kDimensionCount = 108080;
inline constexpr int kDimensionSizes = 108090;
inline constexpr int kVariableIntoLayer = 108100;
inline constexpr int kBadPicture = 108110;
inline constexpr int kWrongType = 101140;

} // namespace qelmar::persistence
