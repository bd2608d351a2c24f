// Real pictures that nobody here wrote (documentation and icons of the Debian packages that
// scripts/install-deps installs) decode to the same pixels as ImageMagick's decoder gives. A file
// that is absent is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "graphics/images/load.h"
#include "images/pictures.h"
#include "resources/files.h"
#include "support/process.h"

namespace qelmar::images {
namespace {

const char* const kFiles[] = {
    // PNG: palette (2, 4 and 8 bits, with and without transparency), grey (1 and 8 bits), grey
    // with alpha, RGB and RGBA of 8 and 16 bits, interlaced, gamma chunks, an ICC profile.
    "/usr/share/doc/libpng-dev/examples/pngtest.png",
    "/usr/share/cmake-3.25/Templates/Windows/StoreLogo.png",
    "/usr/share/cmake-3.25/Templates/Windows/SplashScreen.png",
    "/usr/share/cmake-3.25/Templates/Windows/Logo.png",
    "/usr/share/doc/libogg-dev/html/white-xifish.png",
    "/usr/share/doc/libogg-dev/html/white-ogg.png",
    "/usr/share/doc/libvorbis-dev/html/floorval.png",
    "/usr/share/doc/libvorbis-dev/html/squarepolar.png",
    "/usr/share/icons/hicolor/48x48/apps/display-im6.q16.png",
    "/usr/share/icons/hicolor/8x8/apps/display-im6.q16.png",
    "/usr/share/gtk-2.0/demo/gnome-calendar.png",
    "/usr/share/gtk-2.0/demo/alphatest.png",
    "/usr/share/doc/tk8.6-doc/demos/images/ouster.png",
    "/usr/share/doc/tk8.6-doc/demos/images/earthmenu.png",
    "/usr/share/doc/imagemagick-6-common/html/images/black.png",
    "/usr/share/doc/imagemagick-6-common/html/images/objects.png",
    "/usr/share/doc/imagemagick-6-common/html/images/piechart.png",
    "/usr/share/doc/imagemagick-6-common/html/images/julia-set.png",
    "/usr/share/doc/imagemagick-6-common/html/www/Magick++/Image.png",
    "/usr/share/doc/imagemagick-6-common/html/images/patterns/vertical2.png",
    // JPEG: 4:2:0 and 4:4:4 colour, grey, progressive, a tall one.
    "/usr/share/doc/imagemagick-6-common/html/images/rose.jpg",
    "/usr/share/doc/imagemagick-6-common/html/images/logo.jpg",
    "/usr/share/doc/imagemagick-6-common/html/images/objects.jpg",
    "/usr/share/doc/imagemagick-6-common/html/images/wizard.jpg",
    "/usr/share/doc/imagemagick-6-common/html/images/examples.jpg",
    "/usr/share/doc/imagemagick-6-common/html/images/imade_art2.jpg",
    "/usr/share/gtk-2.0/demo/background.jpg",
    // GIF: animated, interlaced (GIF87a), transparent, local and global colour tables.
    "/usr/share/gtk-2.0/demo/floppybuddy.gif",
    "/usr/share/gtk-2.0/demo/gtk-logo-rgb.gif",
    "/usr/share/doc/tk8.6-doc/demos/images/earthris.gif",
    "/usr/share/doc/tk8.6-doc/demos/images/earth.gif",
    "/usr/share/doc/tk8.6-doc/demos/images/tcllogo.gif",
    "/usr/share/doc/imagemagick-6-common/html/images/smile.gif",
    "/usr/share/doc/imagemagick-6-common/html/images/objects.gif",
    "/usr/share/doc/cmake-data/CMakeLogo.gif",
};

std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        auto candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file gamma of a PNG's gAMA chunk, when it asks for a correction (libpng ignores factors
// within 5% of 1).
std::optional<double> significant_gamma(const std::vector<uint8_t>& png) {
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
               png[at + 3];
    };
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = be32(at);
        if (std::memcmp(&png[at + 4], "gAMA", 4) == 0 && at + 12 <= png.size()) {
            double file_gamma = be32(at + 8) / 100000.0;
            if (std::abs(file_gamma * 2.2 - 1) > 0.05) return file_gamma;
            return std::nullopt;
        }
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) break;
        at += 12 + size_t(length);
    }
    return std::nullopt;
}

struct Reference {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB with transparent pixels normalised
};

// ImageMagick's decode of the file (a GIF's first frame on its logical screen), as 16-bit
// samples cut to their high byte, the way libpng strips 16-bit samples, then gamma-corrected for
// a screen gamma of 2.2 as libpng does: 255 * (v / 255) ^ (1 / (file gamma * 2.2)), rounded.
std::optional<Reference> imagemagick_decode(const std::string& convert, const std::string& path,
                                            bool gif, std::optional<double> gamma) {
    // Relabelled as sRGB, a picture whose gamma chunk says linear keeps its stored values (it is
    // otherwise converted on the way out); the gamma correction is applied here.
    std::vector<std::string> argv = {convert, gif ? path + "[0]" : path, "-set", "colorspace",
                                     "sRGB"};
    if (gif) argv.insert(argv.end(), {"-background", "none", "-flatten"});
    argv.insert(argv.end(), {"-depth", "16", "-endian", "MSB", "-print", "%w %h\\n", "rgba:-"});
    test::ProcessResult run = test::run_process(argv);
    if (run.exit_status != 0) return std::nullopt;
    // "-print" writes the size before the samples.
    size_t line_end = run.out.find('\n');
    if (line_end == std::string::npos) return std::nullopt;
    Reference ref;
    std::istringstream(run.out.substr(0, line_end)) >> ref.width >> ref.height;
    const uint8_t* samples = reinterpret_cast<const uint8_t*>(run.out.data()) + line_end + 1;
    size_t count = size_t(ref.width) * size_t(ref.height);
    if (run.out.size() - line_end - 1 != count * 8) return std::nullopt;
    auto correct = [&](uint8_t v) {
        if (!gamma) return uint32_t(v);
        return uint32_t(std::floor(255 * std::pow(v / 255.0, 1 / (*gamma * 2.2)) + 0.5));
    };
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = samples + i * 8; // red, green, blue, alpha; high byte first
        uint32_t pixel =
            uint32_t(p[6]) << 24 | correct(p[0]) << 16 | correct(p[2]) << 8 | correct(p[4]);
        ref.pixels.push_back(p[6] ? pixel : 0x00808080);
    }
    return ref;
}

// ImageMagick's idea of the frames: size, place and delay of each.
std::string imagemagick_frames(const std::string& identify, const std::string& path) {
    return test::run_process({identify, "-format", "%w %h %X %Y %T\\n", path}).out;
}

TEST(RealFiles, DecodeLikeImageMagick) {
    auto convert = find_program("convert-im6.q16");
    auto identify = find_program("identify-im6.q16");
    if (!convert || !identify) GTEST_SKIP() << "ImageMagick is not installed";
    int checked = 0;
    for (std::string path : kFiles) {
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(path);
        std::vector<uint8_t> file = read_file(path);
        uint8_t type = resources::file_type_of(path);
        bool gif = type == resources::kTypeGif;
        auto gamma = type == resources::kTypePng ? significant_gamma(file) : std::nullopt;
        auto reference = imagemagick_decode(*convert, path, gif, gamma);
        ASSERT_TRUE(reference);

        LayerPicture picture;
        ImageStatus status = decode_image(file, type, picture);
        ASSERT_TRUE(status.ok()) << status.code;
        ASSERT_EQ(picture.pixels.width(), reference->width);
        ASSERT_EQ(picture.pixels.height(), reference->height);
        auto pixels = test::pixels_of(picture);
        size_t differing = 0, first = 0;
        for (size_t i = pixels.size(); i-- > 0;)
            if (pixels[i] != reference->pixels[i]) ++differing, first = i;
        EXPECT_EQ(differing, 0u) << "first at " << first << ": " << std::hex << pixels[first]
                                 << " instead of " << reference->pixels[first];
        if (gif) {
            std::string frames;
            for (const GifFrame& f : picture.gif_frames->frames()) {
                frames += std::to_string(f.width) + " " + std::to_string(f.height) + " +" +
                          std::to_string(f.left) + " +" + std::to_string(f.top) + " " +
                          std::to_string(f.delay) + "\n";
            }
            EXPECT_EQ(frames, imagemagick_frames(*identify, path));
        }
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the files is installed";
    std::printf("%d real files compared\n", checked);
}

} // namespace
} // namespace qelmar::images
