// An independent writer of save files, written from the format's description alone (it shares no
// code with the engine's save code): the files a game's existing saves are, for tests that load
// them and compare the engine's own files with them byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qelmar::test::saves {

using Bytes = std::vector<uint8_t>;

// Unpacked forms. A whole variable carries its dimensions; an element has none.
Bytes integers(const std::vector<uint32_t>& dims, const std::vector<int64_t>& values);
Bytes reals(const std::vector<uint32_t>& dims, const std::vector<double>& values);
Bytes texts(const std::vector<uint32_t>& dims, const std::vector<std::string>& values);
// A picture: header length 1600, pixel byte count, the 1600-byte header (width at 120, height at
// 124; `header_head` written from offset 0 for headers that carry more), then the pixels.
Bytes picture(int32_t width, int32_t height, const Bytes& bgra, const Bytes& header_head = {});

// zlib's one-call compression at level 1.
Bytes deflate1(const Bytes& unpacked);

// Block bodies: kind 0 (a variable) or 1 (a picture) around one stream.
Bytes body(uint8_t kind, uint16_t variable, const Bytes& unpacked);
// Kind 2: members (variable number, unpacked form), each laid out as a kind 0 body.
Bytes group(const std::vector<std::pair<uint16_t, Bytes>>& members);
// Block 1024: the images of memory save slots 0 to 499 (missing ones empty).
Bytes slot_archive(const std::vector<Bytes>& slots);

// A save file of the block records in the given order (block number, body).
Bytes save_file(const std::vector<std::pair<int, Bytes>>& records);

} // namespace qelmar::test::saves
