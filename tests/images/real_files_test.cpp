// Real pictures that nobody here wrote (documentation and icons of the Debian packages that
// scripts/install-deps installs) decode to the same pixels as ImageMagick's decoder gives: loaded
// by the decoders alone, and loaded into a layer by a game and exported with --screenshot. A file
// that is absent is skipped.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "format/compiled_files.h"
#include "graphics/images/load.h"
#include "images/pictures.h"
#include "qmtool/compiler.h"
#include "resources/files.h"
#include "support/process.h"

namespace qelmar::images {
namespace {

// The test game's window: pictures larger than it are shown a part at a time.
constexpr int kWindow = 512;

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

// Whether a GIF's last graphic control extension asks for a transparent colour (giflib's own
// reading of the blocks, which the picture's alpha flag follows).
bool last_control_is_transparent(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    bool transparent = false;
    auto scan = [&](const ExtensionBlock* blocks, int count) {
        for (int i = 0; i < count; ++i)
            if (blocks[i].Function == GRAPHICS_EXT_FUNC_CODE && blocks[i].ByteCount >= 1)
                transparent = blocks[i].Bytes[0] & 1;
    };
    if (gif && DGifSlurp(gif) == GIF_OK) {
        for (int i = 0; i < gif->ImageCount; ++i)
            scan(gif->SavedImages[i].ExtensionBlocks, gif->SavedImages[i].ExtensionBlockCount);
        scan(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    }
    if (gif) DGifCloseFile(gif, &error);
    return transparent;
}

struct RealFile {
    std::string path;
    uint8_t type = 0;
    std::vector<uint8_t> bytes;
    Reference reference;
    bool alpha = false; // the layer's alpha flag: PNG grey-with-alpha and RGBA, GIF transparency
};

// The files that are installed, each with ImageMagick's decode (made once for all tests).
class RealFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto convert = find_program("convert-im6.q16");
        if (!convert) return;
        for (std::string path : kFiles) {
            if (!std::filesystem::exists(path)) continue;
            RealFile f;
            f.path = path;
            f.type = resources::file_type_of(path);
            f.bytes = read_file(path);
            auto gamma = f.type == resources::kTypePng ? significant_gamma(f.bytes) : std::nullopt;
            auto reference =
                imagemagick_decode(*convert, path, f.type == resources::kTypeGif, gamma);
            if (!reference) {
                ADD_FAILURE() << "ImageMagick cannot decode " << path;
                continue;
            }
            f.reference = std::move(*reference);
            if (f.type == resources::kTypePng) f.alpha = f.bytes.size() > 25 && (f.bytes[25] & 4);
            if (f.type == resources::kTypeGif) f.alpha = last_control_is_transparent(path);
            files_.push_back(std::move(f));
        }
    }
    static void TearDownTestSuite() { files_ = {}; }
    void SetUp() override {
        if (!find_program("convert-im6.q16") || !find_program("identify-im6.q16"))
            GTEST_SKIP() << "ImageMagick is not installed";
        if (files_.empty()) GTEST_SKIP() << "none of the files is installed";
    }
    static inline std::vector<RealFile> files_;
};

TEST_F(RealFiles, DecodeLikeImageMagick) {
    auto identify = find_program("identify-im6.q16");
    for (const RealFile& f : files_) {
        SCOPED_TRACE(f.path);
        LayerPicture picture;
        ImageStatus status = decode_image(f.bytes, f.type, picture);
        ASSERT_TRUE(status.ok()) << status.code;
        ASSERT_EQ(picture.pixels.width(), f.reference.width);
        ASSERT_EQ(picture.pixels.height(), f.reference.height);
        EXPECT_EQ(picture.alpha, f.alpha);
        auto pixels = test::pixels_of(picture);
        size_t differing = 0, first = 0;
        for (size_t i = pixels.size(); i-- > 0;)
            if (pixels[i] != f.reference.pixels[i]) ++differing, first = i;
        EXPECT_EQ(differing, 0u) << "first at " << first << ": " << std::hex << pixels[first]
                                 << " instead of " << f.reference.pixels[first];
        if (f.type == resources::kTypeGif) {
            std::string frames;
            for (const GifFrame& g : picture.gif_frames->frames()) {
                frames += std::to_string(g.width) + " " + std::to_string(g.height) + " +" +
                          std::to_string(g.left) + " +" + std::to_string(g.top) + " " +
                          std::to_string(g.delay) + "\n";
            }
            EXPECT_EQ(frames, imagemagick_frames(*identify, f.path));
        }
    }
    std::printf("%zu real files compared\n", files_.size());
}

// What the window shows of a reference pixel (0xAARRGGBB) drawn over black: a picture without
// alpha is copied; one with alpha is blended, each colour byte c becoming ⌊c × (alpha + 1) / 256⌋.
uint32_t over_black(uint32_t pixel, bool alpha) {
    if (!alpha) return pixel & 0xFFFFFF;
    uint32_t a = pixel >> 24, out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((pixel >> shift) & 0xFF) * (a + 1) >> 8) << shift;
    return out;
}

// Screenshots are RGB rows.
bool read_screenshot(const std::filesystem::path& path, std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    return image.width == kWindow && image.height == kWindow &&
           png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

TEST_F(RealFiles, ShowInALayerLikeImageMagick) {
    // A game loads every file into one layer and shows it, a window-sized part after another,
    // one part per frame step; the screenshot of each step must show exactly that part.
    struct Part {
        const RealFile* file;
        int left, top;
    };
    std::vector<Part> parts;
    std::string script = "config width=" + std::to_string(kWindow) +
                         ", height=" + std::to_string(kWindow) + "\n*SYSTEM_START\n";
    test::TempFolder game;
    for (size_t k = 0; k < files_.size(); ++k) {
        const RealFile& f = files_[k];
        std::string name =
            "f" + std::to_string(k) + std::filesystem::path(f.path).extension().string();
        std::filesystem::copy_file(f.path, game / name);
        for (int top = 0; top < f.reference.height; top += kWindow)
            for (int left = 0; left < f.reference.width; left += kWindow) {
                script += "LAYER \"p\", NO=1, X=" + std::to_string(-left) +
                          ", Y=" + std::to_string(-top) +
                          (left || top ? "" : ", FILE=\"" + name + "\"") + "\nWAIT 1\n";
                parts.push_back({&f, left, top});
            }
    }
    script += "*IDLE\nWAIT 60\nGOTO *IDLE\n";
    auto compiled = qmtool::compile_game(
        [&](const std::string&) { return std::optional<std::string>(script); }, "game.qms");
    ASSERT_TRUE(compiled.ok());
    ASSERT_TRUE(format::write_game(compiled.game, game.path()));
    // Frame step k + 1 shows part k.
    std::vector<std::string> argv = {QELMAR_BINARY, "--headless", "--virtual-time", "--frames",
                                     std::to_string(parts.size())};
    for (size_t k = 0; k < parts.size(); ++k)
        argv.insert(argv.end(),
                    {"--screenshot", std::to_string(k + 1) + ":" +
                                         (game / ("shot" + std::to_string(k) + ".png")).string()});
    argv.push_back(game.path().string());
    test::ProcessResult run = test::run_process(argv);
    ASSERT_EQ(run.exit_status, 0) << run.err;

    std::vector<uint8_t> rgb;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Part& part = parts[k];
        const Reference& ref = part.file->reference;
        SCOPED_TRACE(part.file->path + " from " + std::to_string(part.left) + ", " +
                     std::to_string(part.top));
        ASSERT_TRUE(read_screenshot(game / ("shot" + std::to_string(k) + ".png"), rgb));
        size_t differing = 0;
        std::string first;
        for (int y = 0; y < kWindow; ++y)
            for (int x = 0; x < kWindow; ++x) {
                int px = part.left + x, py = part.top + y;
                uint32_t want = 0; // the window is black around the picture
                if (px < ref.width && py < ref.height)
                    want = over_black(ref.pixels[size_t(py) * size_t(ref.width) + size_t(px)],
                                      part.file->alpha);
                const uint8_t* p = &rgb[(size_t(y) * kWindow + size_t(x)) * 3];
                uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (got != want && differing++ == 0) {
                    std::ostringstream s;
                    s << "at " << x << ", " << y << ": " << std::hex << got << " instead of "
                      << want;
                    first = s.str();
                }
            }
        EXPECT_EQ(differing, 0u) << first;
    }
}

} // namespace
} // namespace qelmar::images
