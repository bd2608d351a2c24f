// Makes the demo's pictures from code, into FOLDER/cg:
//   hills.jpg        640 x 120, hills at dusk under a sky that fades into the night (JPEG)
//   moon.png         72 x 72, a crescent moon with soft edges and a faint halo (PNG with alpha)
//   house.gif        48 x 40, a house with a lit window; a second frame dims the window (an
//                    animated GIF with a transparent colour; a layer shows the first frame)
//   firefly.frames   12 frames of 40 x 40, a glow that swells and fades (a frame set: JPEG
//                    frames with alpha planes)
// Usage: make_demo_pictures FOLDER
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <vector>

#include "graphics/images/frame_set.h"
#include "images/image_files.h"
#include "write_file.h"

namespace {

using qelmar::test::encode_gif;
using qelmar::test::encode_jpeg;
using qelmar::test::encode_png;

uint8_t byte(double v) {
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

double mix(double a, double b, double t) {
    return a + (b - a) * std::clamp(t, 0.0, 1.0);
}

// The ridges of the far and the near hills, in rows of the hills picture.
double far_ridge(int x) {
    return 44 + 14 * std::sin(x * 0.017 + 0.6) + 7 * std::sin(x * 0.043);
}
double near_ridge(int x) {
    return 74 + 10 * std::sin(x * 0.011 + 2.2) + 4 * std::sin(x * 0.029 + 1.0);
}

std::vector<uint8_t> hills() {
    const int w = 640, h = 120;
    std::vector<uint8_t> rgb;
    uint32_t noise = 2024;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245 + 12345;
            double grain = double(noise >> 28) / 8 - 1; // -1 .. 1
            // The sky: black at the top, a purple band, an orange glow at the horizon.
            double t = y / double(h);
            double r = mix(0, 150, t * 1.4) + mix(0, 90, (t - 0.5) * 2);
            double g = mix(0, 40, t * 1.2) + mix(0, 60, (t - 0.6) * 2.5);
            double b = mix(0, 90, t * 1.6) - mix(0, 40, (t - 0.6) * 2.5);
            if (y > far_ridge(x)) { // the far hills, blue-grey, darker below
                double depth = (y - far_ridge(x)) / 40.0;
                r = mix(52, 30, depth), g = mix(46, 30, depth), b = mix(78, 52, depth);
            }
            if (y > near_ridge(x)) { // the near hill, dark green with grass
                double depth = (y - near_ridge(x)) / 30.0;
                r = mix(22, 8, depth) + grain * 3;
                g = mix(40, 16, depth) + grain * 5;
                b = mix(30, 12, depth) + grain * 3;
            }
            rgb.insert(rgb.end(), {byte(r), byte(g), byte(b)});
        }
    }
    return encode_jpeg(w, h, 3, rgb, 88);
}

// A disc's coverage of a pixel at distance d from its centre: 1 inside, 0 outside, a one-pixel
// soft edge.
double disc(double d, double radius) {
    return std::clamp(radius + 0.5 - d, 0.0, 1.0);
}

std::vector<uint8_t> moon() {
    const int size = 72;
    const double c = size / 2.0 - 0.5;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - c, y - c);
            double shadow = std::hypot(x - c - 11, y - c + 7);
            double lit = disc(d, 24) * (1 - disc(shadow, 21));
            double halo = 0.28 * std::exp(-std::max(0.0, d - 24) / 6.0) * disc(d, 35);
            double alpha = lit + (1 - lit) * halo;
            double shade = 1 - 0.25 * std::clamp((x - c + y - c) / 48.0, -1.0, 1.0);
            double r = mix(255, 250 * shade, lit), g = mix(244, 236 * shade, lit),
                   b = mix(200, 180 * shade, lit);
            rgba.insert(rgba.end(), {byte(r), byte(g), byte(b), byte(255 * alpha)});
        }
    }
    return encode_png(size, size, PNG_COLOR_TYPE_RGBA, 8, rgba);
}

std::vector<uint8_t> house() {
    const int w = 48, h = 40;
    // 0 transparent, 1 walls, 2 roof, 3 lit window, 4 dim window, 5 door
    const std::vector<uint8_t> palette = {0,   0,  0,  34, 30, 44, 60, 30, 34, 255, 214, 110,
                                          120, 92, 60, 18, 14, 22, 0,  0,  0,  0,   0,   0};
    std::vector<qelmar::test::GifFrameSpec> frames;
    for (int frame = 0; frame < 2; ++frame) {
        qelmar::test::GifFrameSpec f{0, 0, w, h};
        f.control = qelmar::test::GifControl{1, 50, 0};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t index = 0;
                bool roof = y >= 4 && y < 18 && std::abs(x - 24) <= (y - 4) * 1.6 + 2;
                bool chimney = x >= 33 && x < 38 && y >= 3 && y < 12;
                bool walls = y >= 18 && x >= 8 && x < 40;
                if (roof || chimney) index = 2;
                if (walls) index = 1;
                if (walls && x >= 13 && x < 22 && y >= 22 && y < 30) index = frame == 0 ? 3 : 4;
                if (walls && x >= 27 && x < 34 && y >= 25) index = 5;
                f.indices.push_back(index);
            }
        }
        frames.push_back(std::move(f));
    }
    return encode_gif(w, h, palette, frames, 0);
}

std::vector<uint8_t> firefly() {
    const int size = 40, count = 12;
    const double c = size / 2.0 - 0.5;
    std::vector<std::vector<uint8_t>> colours, alphas;
    for (int k = 0; k < count; ++k) {
        double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * k / count);
        std::vector<uint8_t> rgb, alpha;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                double d = std::hypot(x - c, y - c);
                double core = std::exp(-d * d / (8 + 10 * swell));
                rgb.insert(rgb.end(), {byte(mix(200, 255, core)), byte(mix(230, 255, core)),
                                       byte(mix(60, 200, core))});
                double glow = std::exp(-d * d / (40 + 90 * swell)) * (0.55 + 0.45 * swell);
                alpha.push_back(byte(255 * std::max(core, glow)));
            }
        }
        colours.push_back(encode_jpeg(size, size, 3, rgb, 92));
        alphas.push_back(encode_jpeg(size, size, 1, alpha, 92));
    }
    std::vector<qelmar::images::FrameStreams> frames;
    for (int k = 0; k < count; ++k) frames.push_back({colours[size_t(k)], alphas[size_t(k)]});
    return qelmar::images::write_frame_set({0, 1, size, size, 0}, frames);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_pictures FOLDER\n");
        return 2;
    }
    std::filesystem::path folder = std::filesystem::path(argv[1]) / "cg";
    std::filesystem::create_directories(folder);
    if (!write_file(folder / "hills.jpg", hills()) || !write_file(folder / "moon.png", moon()) ||
        !write_file(folder / "house.gif", house()) ||
        !write_file(folder / "firefly.frames", firefly())) {
        std::fprintf(stderr, "make_demo_pictures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
