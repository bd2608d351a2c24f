// Exporting a layer's picture as a BMP, PNG or JPEG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/surface.h"
#include "persistence/layer_pictures.h"

namespace qelmar::persistence {

enum class ImageFormat { Bmp, Png, Jpeg };

// An uncompressed 24-bit Windows bitmap: rows from the bottom up, each blue, green, red per
// pixel (alpha dropped), padded to a multiple of 4 bytes.
std::vector<uint8_t> encode_bmp(const Surface& picture);
// 8-bit RGBA with a gamma of 1/2.2, every row filter allowed, at compression level 0 to 9.
bool encode_png(const Surface& picture, int level, std::vector<uint8_t>& out);
// Three components, the library's defaults, baseline tables of quality 1 to 100.
bool encode_jpeg(const Surface& picture, int quality, std::vector<uint8_t>& out);

// The export settings as scripts give them: PNG level 5 and JPEG quality 90 by default, and
// values outside the ranges clamped.
int png_level(bool given, int64_t value);
int jpeg_quality(bool given, int64_t value);

enum class Exported { Written, EncodeFailed, CannotCreate };

// Encodes the layer's picture and writes it to `path` (through a temporary file, so that a
// failure leaves no half file). For PNG a picture without its own alpha is first made opaque in
// the layer itself, as the engine always has.
Exported export_picture(PictureView& picture, ImageFormat format, int quality,
                        const std::filesystem::path& path);

} // namespace qelmar::persistence
