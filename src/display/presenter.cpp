#include "display/presenter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagnostics/reporter.h"
#include "graphics/layers.h"

namespace qelmar::display {
namespace {

using graphics::LayerRecord;
constexpr int64_t kMaxLayerWidth = graphics::kMaxLayerWidth;

uint32_t pixel_at(const uint8_t* row, int x) {
    uint32_t p;
    std::memcpy(&p, row + size_t(x) * 4, 4);
    return p;
}

// (p0 × (256 − f) + p1 × f) >> 8 on each of the four bytes, held in 16 bits.
uint32_t blend_pixels(uint32_t p0, uint32_t p1, uint32_t f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t a = (p0 >> shift) & 0xFF, b = (p1 >> shift) & 0xFF;
        uint32_t v = std::min<uint32_t>(a * (256 - f) + b * f, 65535) >> 8;
        out |= std::min<uint32_t>(v, 255) << shift;
    }
    return out;
}

// Where each destination column (or row) samples: the source pixel and the weight towards the
// next one, in 1/256 pixel, so that the first and the last samples fall on the first and the last
// source pixels exactly.
struct Sample {
    int index;
    uint32_t weight;
};

std::vector<Sample> bilinear_samples(int source, int dest, const Sharpening* sharpening) {
    std::vector<Sample> samples(static_cast<size_t>(dest));
    const int64_t span = std::max(dest - 1, 1);
    for (int i = 0; i < dest; ++i) {
        int64_t position = int64_t(i) * 256 * (source - 1) / span;
        uint32_t f = uint32_t(position & 255);
        samples[size_t(i)] = {int(position >> 8), sharpening ? (*sharpening)[f] : f};
    }
    return samples;
}

} // namespace

Sharpening make_sharpening() {
    Sharpening t{};
    for (int f = 0; f < 256; ++f)
        t[size_t(f)] = uint8_t(std::clamp(int((f - 128) * 1.25 + 128), 0, 255));
    return t;
}

void scale_nearest(const Surface& source, int x0, int y0, int sw, int sh, const Surface& dest,
                   RowJobs* jobs) {
    const int w = dest.width, h = dest.height;
    if (dest.empty() || sw < 1 || sh < 1) return;
    const int64_t column_step = (int64_t(sw) << 16) / w, row_step = (int64_t(sh) << 16) / h;
    std::vector<int> columns(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
    for (int i = 0; i < w; ++i) columns[size_t(i)] = x0 + int((i * column_step) >> 16);
    for (int j = 0; j < h; ++j) rows[size_t(j)] = y0 + int((j * row_step) >> 16);
    auto inside = [](int v, int size) { return v >= 0 && v < size; };
    // The sources grow with the destination: the visible rows and columns are one run each.
    int first_row = 0, end_row = h;
    while (first_row < h && !inside(rows[size_t(first_row)], source.height)) ++first_row;
    while (end_row > first_row && !inside(rows[size_t(end_row - 1)], source.height)) --end_row;
    for (int j = 0; j < h; ++j)
        if (j < first_row || j >= end_row) std::memset(dest.row(j), 0, size_t(w) * 4);

    run_rows(jobs, first_row, end_row, w, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            const uint8_t* in = source.row(rows[size_t(j)]);
            uint8_t* out = dest.row(j);
            for (int i = 0; i < w; ++i) {
                int x = columns[size_t(i)];
                uint32_t p = inside(x, source.width) ? pixel_at(in, x) : 0;
                std::memcpy(out + size_t(i) * 4, &p, 4);
            }
        }
    });
}

void scale_bilinear(const Surface& source, const Surface& dest, const Sharpening& sharpening,
                    bool sharpen_vertical, RowJobs* jobs) {
    if (dest.empty() || source.empty()) return;
    const auto columns = bilinear_samples(source.width, dest.width, &sharpening);
    const auto rows =
        bilinear_samples(source.height, dest.height, sharpen_vertical ? &sharpening : nullptr);
    run_rows(jobs, 0, dest.height, dest.width, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            const Sample r = rows[size_t(j)];
            const uint8_t* top = source.row(r.index);
            const uint8_t* bottom = top + source.stride; // the spare row under the last one
            uint8_t* out = dest.row(j);
            for (int i = 0; i < dest.width; ++i) {
                const Sample c = columns[size_t(i)];
                uint32_t upper =
                    blend_pixels(pixel_at(top, c.index), pixel_at(top, c.index + 1), c.weight);
                uint32_t lower = blend_pixels(pixel_at(bottom, c.index),
                                              pixel_at(bottom, c.index + 1), c.weight);
                uint32_t p = blend_pixels(upper, lower, r.weight);
                std::memcpy(out + size_t(i) * 4, &p, 4);
            }
        }
    });
}

void scale_whole(const Surface& source, int k, const Surface& dest, RowJobs* jobs) {
    if (k < 1 || source.empty() || dest.width != source.width * k ||
        dest.height != source.height * k)
        return;
    run_rows(jobs, 0, source.height, dest.width * k, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint32_t* in = source.row32(y);
            uint8_t* first = dest.row(y * k);
            auto* out = reinterpret_cast<uint32_t*>(first);
            for (int x = 0; x < source.width; ++x)
                for (int i = 0; i < k; ++i) *out++ = in[x];
            for (int i = 1; i < k; ++i)
                std::memcpy(dest.row(y * k + i), first, size_t(dest.width) * 4);
        }
    });
}

int whole_factor(int picture_width, int picture_height, int area_width, int area_height) {
    if (picture_width < 1 || picture_height < 1 || area_width < 1 || area_height < 1) return 0;
    return std::min(area_width / picture_width, area_height / picture_height);
}

namespace {

// The window's client area at its logical size: its layer set's picture at the layer set's
// position, black elsewhere.
OwnedSurface logical_picture(const GameWindow& w) {
    OwnedSurface out(std::max(w.logical_width, 0), std::max(w.logical_height, 0));
    for (size_t i = 3; i < out.bytes.size(); i += 4) out.bytes[i] = 0xFF;
    const LayerRecord* root = w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
    if (!root || root->x < -kMaxLayerWidth || root->x > out.width ||
        root->y < INT32_MIN || root->y > out.height)
        return out;
    const Surface picture = root->picture(), canvas = out.view();
    // The part of the picture inside the window, at the layer set's position.
    const int64_t left = std::max<int64_t>(root->x, 0), top = std::max<int64_t>(root->y, 0);
    const int64_t right = std::min<int64_t>(root->x + picture.width, canvas.width);
    const int64_t bottom = std::min<int64_t>(root->y + picture.height, canvas.height);
    for (int64_t y = top; y < bottom && left < right; ++y)
        std::memcpy(canvas.at(int(left), int(y)), picture.at(int(left - root->x), int(y - root->y)),
                    size_t(right - left) * 4);
    return out;
}

} // namespace

OwnedSurface presented_picture(const GameWindow& w) {
    if (w.presented) return logical_picture(w);
    OwnedSurface out(std::max(w.logical_width, 0), std::max(w.logical_height, 0));
    for (size_t i = 3; i < out.bytes.size(); i += 4) out.bytes[i] = 0xFF;
    return out;
}

int Presenter::compute_present_size(int pw, int ph, int aw, int ah,
                                    diagnostics::Reporter& reporter) {
    Scaling mode = geometry.maximized && !geometry.fullscreen ? Scaling::Fit : scaling;
    if (int k = whole_factor(pw, ph, aw, ah); integer_scaling && mode != Scaling::None && k > 0)
        return set_present_size(pw * k, ph * k, reporter);
    int64_t w = geometry.present_width, h = geometry.present_height;
    // Fit: the whole picture shows; cover: the picture fills the area and overflows one side.
    auto fitted = [&](bool area_taller) {
        if (area_taller) {
            w = aw;
            h = pw != 0 ? int64_t(ph) * aw / pw : ah;
        } else {
            w = ph != 0 ? int64_t(pw) * ah / ph : aw;
            h = ah;
        }
    };
    bool area_taller = double(ah) > double(ph) * aw / (pw != 0 ? pw : 1);
    switch (mode) {
    case Scaling::Fit:
        fitted(area_taller);
        break;
    case Scaling::Cover:
        fitted(!area_taller);
        break;
    case Scaling::Stretch:
        w = aw, h = ah;
        break;
    case Scaling::None:
        w = pw, h = ph;
        break;
    }
    if (mode != Scaling::Cover && (w > desktop_width || h > desktop_height)) {
        w = desktop_width;
        h = desktop_height;
    }
    return set_present_size(int(w), int(h), reporter);
}

int Presenter::set_present_size(int width, int height, diagnostics::Reporter& reporter) {
    if (width == geometry.present_width && height == geometry.present_height) {
        place_picture();
        return 0;
    }
    geometry.present_width = width;
    geometry.present_height = height;
    place_picture();
    graphics::BufferError error = graphics::allocate_layer_buffer(scale_buffer_, width, height);
    graphics::report_buffer_error(reporter, nullptr, error, width, height, false);
    return error == graphics::BufferError::None ? 0 : -1;
}

int Presenter::fill_client(int pw, int ph, int cw, int ch, diagnostics::Reporter& reporter) {
    geometry.area_width = cw;
    geometry.area_height = ch;
    if (int k = whole_factor(pw, ph, cw, ch); integer_scaling && k > 0)
        return set_present_size(pw * k, ph * k, reporter);
    return set_present_size(cw, ch, reporter);
}

void Presenter::place_picture() {
    PresentGeometry& g = geometry;
    const bool centred = g.fullscreen || g.maximized || integer_scaling;
    g.offset_x = centred ? (g.area_width - g.present_width) / 2 : 0;
    g.offset_y = centred ? (g.area_height - g.present_height) / 2 : 0;
}

Surface Presenter::scale_target() const {
    if (scale_buffer_.width() != geometry.present_width ||
        scale_buffer_.height() != geometry.present_height)
        return {};
    return scale_buffer_.picture();
}

void Presenter::present_window(GameWindow& w, RowJobs* jobs) {
    if (!w.window) return;
    const LayerRecord* root = w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
    if (!root || !w.shown || !root->layer_set) {
        if (w.presented) {
            w.presented = false;
            blank(w);
        }
        return;
    }
    if (root->redraw) {
        w.presented = true;
        present_picture(w, jobs);
    }
}

void Presenter::present_picture(GameWindow& w, RowJobs* jobs) {
    const LayerRecord* root = w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
    if (!w.window || !root) return;
    const graphics::PixelRect changed = root->display;
    if (changed.right - changed.left + 1 < 1 || changed.bottom - changed.top + 1 < 1) return;
    const Surface picture = root->picture();
    if (picture.empty()) return;
    if (w.number != 0) {
        int pw = 0, ph = 0;
        w.window->pixel_size(pw, ph);
        if (pw == w.logical_width && ph == w.logical_height) {
            w.window->present(picture, int(root->x), int(root->y));
            return;
        }
        // A high-density display: the client area at its logical size, scaled to its pixels.
        OwnedSurface canvas = logical_picture(w), scaled(std::max(pw, 0), std::max(ph, 0));
        scale_nearest(canvas.view(), 0, 0, canvas.width, canvas.height, scaled.view(), jobs);
        w.window->present(scaled.view(), 0, 0);
        return;
    }
    PresentGeometry& g = geometry;
    if (g.present_width < 1 || g.present_height < 1) return;
    const bool framed = g.fullscreen || g.maximized;
    place_picture();
    if (!framed && picture.width == g.present_width && picture.height == g.present_height) {
        w.window->present(picture, g.offset_x + int(root->x), g.offset_y + int(root->y));
        return;
    }
    const Surface target = scale_target();
    if (target.empty()) {
        // The scale buffer was refused: the picture shows unscaled until a size is accepted.
        w.window->present(picture, g.offset_x, g.offset_y);
        return;
    }
    const int k = g.present_width / picture.width;
    if (integer_scaling && g.present_width == picture.width * k &&
        g.present_height == picture.height * k) {
        scale_whole(picture, k, target, jobs);
        w.window->present(target, g.offset_x, g.offset_y);
        return;
    }
    // Fullscreen without scaling leaves the stretching to the window system, which picks the
    // nearest pixel; the present size is then the picture's own.
    bool smooth = framed ? (scaling != Scaling::None && bilinear) || !g.fullscreen : bilinear;
    if (smooth)
        scale_bilinear(picture, target, sharpening_, !pooled_bilinear,
                       pooled_bilinear ? jobs : nullptr);
    else
        scale_nearest(picture, 0, 0, picture.width, picture.height, target, jobs);
    w.window->present(target, g.offset_x, g.offset_y);
}

void Presenter::blank(GameWindow& w) {
    if (w.window) w.window->blank();
}

} // namespace qelmar::display
