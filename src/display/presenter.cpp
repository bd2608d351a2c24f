/*
 * Turns each game window's layer-set picture into what the window receives. For window 0,
 * compute_present_size or fill_client picks the present size from the scaling mode, integer
 * scaling and the area. set_present_size keeps the scale buffer at that size, and place_picture
 * sets the offset. present_picture then scales into that buffer and presents it. Other windows get
 * their picture as it is, or nearest-neighbour scaled when their pixel size differs from their
 * logical size. present_window chooses each frame between presenting and blanking; the presented
 * flag makes the blank happen once.
 */
#include "display/presenter.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/reporter.h"
#include "graphics/layers.h"

namespace qelmar::display {
namespace {

using graphics::LayerRecord;
constexpr int64_t kMaxLayerWidth = graphics::kMaxLayerWidth;

} // namespace

int whole_factor(int picture_width, int picture_height, int area_width, int area_height) {
    // Example: a 640×480 picture in a 1920×1080 area gives min(3, 2) = 2.
    if (picture_width < 1 || picture_height < 1 || area_width < 1 || area_height < 1) return 0;
    return std::min(area_width / picture_width, area_height / picture_height);
}

namespace {

// The window's client area at its logical size: its layer set's picture at the layer set's
// position, black elsewhere.
OwnedSurface logical_picture(const GameWindow& w) {
    OwnedSurface out(std::max(w.logical_width, 0), std::max(w.logical_height, 0));
    // Setting the fourth byte of each pixel to 0xFF while the rest stays zero makes the canvas
    // opaque black.
    for (size_t i = 3; i < out.bytes.size(); i += 4) out.bytes[i] = 0xFF;
    const LayerRecord* root = w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
    // A layer set lying wholly right of or below the window, or further left than the widest
    // layer, leaves the canvas black.
    if (!root || root->x < -kMaxLayerWidth || root->x > out.width || root->y < INT32_MIN ||
        root->y > out.height)
        return out;
    const Surface picture = root->picture(), canvas = out.view();
    // The part of the picture inside the window, at the layer set's position.
    const int64_t left = std::max<int64_t>(root->x, 0), top = std::max<int64_t>(root->y, 0);
    const int64_t right = std::min<int64_t>(root->x + picture.width, canvas.width);
    const int64_t bottom = std::min<int64_t>(root->y + picture.height, canvas.height);
    // The left < right test skips every row when the picture and canvas share no columns.
    for (int64_t y = top; y < bottom && left < right; ++y)
        std::memcpy(canvas.at(int(left), int(y)), picture.at(int(left - root->x), int(y - root->y)),
                    size_t(right - left) * 4);
    return out;
}

} // namespace

OwnedSurface presented_picture(const GameWindow& w) {
    // Until something is presented the window holds black, so a black canvas of the logical size
    // is returned.
    if (w.presented) return logical_picture(w);
    OwnedSurface out(std::max(w.logical_width, 0), std::max(w.logical_height, 0));
    for (size_t i = 3; i < out.bytes.size(); i += 4) out.bytes[i] = 0xFF;
    return out;
}

int Presenter::compute_present_size(int pw, int ph, int aw, int ah,
                                    diagnostics::Reporter& reporter) {
    // Maximized-window mode always fits, whatever the fullscreen scaling setting.
    Scaling mode = geometry.maximized && !geometry.fullscreen ? Scaling::Fit : scaling;
    // Integer scaling overrides every mode except None. Example: 640×480 in 1920×1080 becomes
    // 1280×960.
    if (int k = whole_factor(pw, ph, aw, ah); integer_scaling && mode != Scaling::None && k > 0)
        return set_present_size(pw * k, ph * k, reporter);
    // Starting from the current present size means a mode matching no case below keeps that size.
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
    // This tests whether the area is taller than the picture's aspect. Example: 640×480 in
    // 1920×1080 scales to a height of 1440, which exceeds 1080, so it is false. Fit then gives
    // 1440×1080 and Cover gives 1920×1440.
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
    // Every mode but Cover is clamped to the desktop; both sides are replaced, so the aspect ratio
    // is not kept then.
    if (mode != Scaling::Cover && (w > desktop_width || h > desktop_height)) {
        w = desktop_width;
        h = desktop_height;
    }
    return set_present_size(int(w), int(h), reporter);
}

int Presenter::set_present_size(int width, int height, diagnostics::Reporter& reporter) {
    // An unchanged size only re-places the picture; the scale buffer is not reallocated.
    if (width == geometry.present_width && height == geometry.present_height) {
        place_picture();
        return 0;
    }
    // The new size is stored and placed before the allocation, so on failure the geometry holds a
    // size the buffer lacks. scale_target then yields nothing.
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
    // With integer scaling the multiple is centred by place_picture; otherwise the picture is
    // stretched over the whole client area.
    if (int k = whole_factor(pw, ph, cw, ch); integer_scaling && k > 0)
        return set_present_size(pw * k, ph * k, reporter);
    return set_present_size(cw, ch, reporter);
}

void Presenter::place_picture() {
    PresentGeometry& g = geometry;
    // The offset is negative when the present size exceeds the area, as with Cover. Example: 1440
    // wide in a 1920 area gives offset_x = 240.
    const bool centred = g.fullscreen || g.maximized || integer_scaling;
    g.offset_x = centred ? (g.area_width - g.present_width) / 2 : 0;
    g.offset_y = centred ? (g.area_height - g.present_height) / 2 : 0;
}

Surface Presenter::scale_target() const {
    // A buffer whose size differs from the present size is one whose allocation failed; the empty
    // surface tells present_picture.
    if (scale_buffer_.width() != geometry.present_width ||
        scale_buffer_.height() != geometry.present_height)
        return {};
    return scale_buffer_.picture();
}

void Presenter::present_window(GameWindow& w, RowJobs* jobs) {
    if (!w.window) return;
    const LayerRecord* root = w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
    // Blanking happens only once, because presented is cleared here and set again only when a
    // picture is presented.
    if (!root || !w.shown || !root->layer_set) {
        if (w.presented) {
            w.presented = false;
            blank(w);
        }
        return;
    }
    // Nothing is sent while the layer set is unchanged; the window keeps its last picture.
    if (root->redraw) {
        w.presented = true;
        present_picture(w, jobs);
    }
}

void Presenter::present_picture(GameWindow& w, RowJobs* jobs) {
    const LayerRecord* root = w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
    if (!w.window || !root) return;
    const graphics::PixelRect changed = root->display;
    // The display rectangle's edges are inclusive, so a width or height below 1 means nothing
    // changed.
    if (changed.right - changed.left + 1 < 1 || changed.bottom - changed.top + 1 < 1) return;
    const Surface picture = root->picture();
    if (picture.empty()) return;
    if (w.number != 0) {
        int pw = 0, ph = 0;
        w.window->pixel_size(pw, ph);
        // When the window's pixels match its logical size, the picture goes out at the layer set's
        // position without a canvas.
        if (pw == w.logical_width && ph == w.logical_height) {
            w.window->present(picture, int(root->x), int(root->y));
            return;
        }
        // A high-density display: the client area at its logical size, scaled to its pixels.
        OwnedSurface canvas = logical_picture(w), scaled(std::max(pw, 0), std::max(ph, 0));
        graphics::scale_nearest(canvas.view(), 0, 0, canvas.width, canvas.height, scaled.view(),
                                jobs);
        w.window->present(scaled.view(), 0, 0);
        return;
    }
    PresentGeometry& g = geometry;
    if (g.present_width < 1 || g.present_height < 1) return;
    const bool framed = g.fullscreen || g.maximized;
    place_picture();
    // A plain window whose present size equals the picture needs no scaling; only the offset and
    // the layer position apply.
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
    // k comes from the widths alone, so both sides are checked before whole-number scaling is
    // used.
    const int k = g.present_width / picture.width;
    if (integer_scaling && g.present_width == picture.width * k &&
        g.present_height == picture.height * k) {
        graphics::scale_whole(picture, k, target, jobs);
        w.window->present(target, g.offset_x, g.offset_y);
        return;
    }
    // Fullscreen without scaling leaves the stretching to the window system, which picks the
    // nearest pixel; the present size is then the picture's own.
    bool smooth = framed ? (scaling != Scaling::None && bilinear) || !g.fullscreen : bilinear;
    if (smooth)
        graphics::scale_bilinear(picture, target, sharpening_, !pooled_bilinear,
                                 pooled_bilinear ? jobs : nullptr);
    else
        graphics::scale_nearest(picture, 0, 0, picture.width, picture.height, target, jobs);
    w.window->present(target, g.offset_x, g.offset_y);
}

void Presenter::blank(GameWindow& w) {
    if (w.window) w.window->blank();
}

} // namespace qelmar::display
