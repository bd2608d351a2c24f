// Export of a layer's picture: the BMP bytes, and PNG and JPEG files read back with the libraries.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include "persistence/image_export.h"
#include "resources/disk.h"
#include "support/process.h"

namespace qelmar::persistence {
namespace {

// Fills the bytes with 1, 2, 3, ... (wrapping through uint8_t), so every channel of every pixel in
// a small picture is distinct; 3 × 2 gives bytes 1 to 24, four per pixel.
OwnedSurface counting_picture(int width, int height) {
    OwnedSurface s(width, height);
    for (size_t i = 0; i < s.bytes.size(); ++i) s.bytes[i] = uint8_t(i + 1);
    return s;
}

// Each row is 3 pixels × 3 bytes = 9 bytes, padded to 12, so the pixel data is 24 bytes after the
// 54-byte headers; the bottom row is bytes 13 to 24 with the alpha bytes 16, 20 and 24 dropped.
TEST(ImageExport, BmpIs24BitBottomUpWithPaddedRows) {
    OwnedSurface s = counting_picture(3, 2);
    std::vector<uint8_t> expected = {
        'B', 'M', 78, 0, 0, 0,  0,  0,  0,  0,  54, 0,  0,  0,         // file header: size 54 + 24
        40,  0,   0,  0, 3, 0,  0,  0,  2,  0,  0,  0,  1,  0,  24, 0, // width 3, height 2, 1
                                                                       // plane, 24 bits
        0,   0,   0,  0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,
        0,   0,   0,  0, 0, 13, 14, 15, 17, 18, 19, 21, 22, 23, 0,  0, 0, // the bottom row first,
                                                                          // alpha dropped
        1,   2,   3,  5, 6, 7,  9,  10, 11, 0,  0,  0,
    };
    EXPECT_EQ(encode_bmp(s.view()), expected);
}

// Decodes with libpng's simplified API into BGRA so the result compares directly with surface
// bytes; returns empty on failure and then leaves width and height untouched.
std::vector<uint8_t> decode_png(const std::vector<uint8_t>& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

TEST(ImageExport, PngKeepsEveryChannelAndCarriesGamma) {
    OwnedSurface s = counting_picture(5, 3);
    std::vector<uint8_t> file;
    ASSERT_TRUE(encode_png(s.view(), 9, file));
    int width = 0, height = 0;
    EXPECT_EQ(decode_png(file, width, height), s.bytes);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    // gAMA holds 1/2.2 in units of 1/100000.
    const std::vector<uint8_t> gamma = {'g', 'A', 'M', 'A', 0, 0, 0xB1, 0x8F};
    // The chunk type is searched together with the first bytes of its value: 100000 / 2.2 rounds
    // to 45455, which is 0xB18F, stored big-endian.
    EXPECT_NE(std::search(file.begin(), file.end(), gamma.begin(), gamma.end()), file.end());
}

TEST(ImageExport, PngOfAPictureWithoutAlphaMakesTheLayerOpaque) {
    test::TempFolder folder;
    OwnedSurface s = counting_picture(2, 2);
    PictureView layer{2, 2, false, s.view()};
    ASSERT_EQ(export_picture(layer, ImageFormat::Png, 5, folder / "shot.png"), Exported::Written);
    // Export writes 255 into the alpha byte of each BGRA pixel of the caller's own surface, which
    // is why the decoded file below matches s.bytes after the call.
    for (size_t i = 3; i < s.bytes.size(); i += 4) EXPECT_EQ(s.bytes[i], 255);
    std::vector<uint8_t> file;
    ASSERT_TRUE(resources::read_file(folder / "shot.png", file));
    int width = 0, height = 0;
    EXPECT_EQ(decode_png(file, width, height), s.bytes);
}

TEST(ImageExport, JpegIsRgbAtTheQualityAsked) {
    OwnedSurface s(16, 8);
    for (size_t i = 0; i < s.bytes.size(); i += 4) {
        s.bytes[i] = 200;     // blue
        s.bytes[i + 1] = 100; // green
        s.bytes[i + 2] = 50;  // red
    }
    std::vector<uint8_t> best, worst;
    ASSERT_TRUE(encode_jpeg(s.view(), 100, best));
    ASSERT_TRUE(encode_jpeg(s.view(), 1, worst));
    // The same picture must give a smaller file at quality 1 than at 100.
    EXPECT_LT(worst.size(), best.size());

    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, best.data(), best.size());
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&info);
    EXPECT_EQ(info.output_width, 16u);
    EXPECT_EQ(info.output_height, 8u);
    ASSERT_EQ(info.output_components, 3);
    std::vector<uint8_t> row(16 * 3);
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    // libjpeg hands back RGB order, the reverse of the surface's BGR, and lossy coding is allowed
    // 3 steps of drift.
    EXPECT_NEAR(row[0], 50, 3);  // red
    EXPECT_NEAR(row[1], 100, 3); // green
    EXPECT_NEAR(row[2], 200, 3); // blue
    // Only one scanline was read, so the decode is aborted before the struct is destroyed.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// png_level gives 5 without a value and clamps to 0 through 9; jpeg_quality gives 90 without a
// value and clamps to 1 through 100, so 0 becomes 1 and 101 becomes 100.
TEST(ImageExport, QualitiesAreClampedAndDefaulted) {
    EXPECT_EQ(png_level(false, 0), 5);
    EXPECT_EQ(png_level(true, 12), 9);
    EXPECT_EQ(png_level(true, -1), 0);
    EXPECT_EQ(jpeg_quality(false, 0), 90);
    EXPECT_EQ(jpeg_quality(true, 0), 1);
    EXPECT_EQ(jpeg_quality(true, 101), 100);
}

} // namespace
} // namespace qelmar::persistence
