/*
 * Redraws a group layer's picture inside its pending region. compose clips the region to the
 * picture and records it in the display area. It then walks the children bottom to top, composing
 * nested groups before drawing each shown child through draw. When some child hides the whole
 * region, drawing starts at the highest such child and the region is not cleared; otherwise the
 * region is zeroed first. draw picks a masked or plain row function from PixelOps and passes the
 * rows to run_rows, which may split them over the RowJobs workers.
 */
#include "graphics/composition.h"

#include <algorithm>

#include "common/numbers.h"

namespace qelmar::graphics {
namespace {

// The result is empty (left past right or top past bottom) when the rectangles do not overlap;
// callers test empty() on it.
PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// An empty outer rectangle contains nothing, even an inner one with the same edges.
bool contains(const PixelRect& outer, const PixelRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom && !outer.empty();
}

// A child that hides everything under the region: drawing may start with it.
bool covers(const LayerRecord& child, const PixelRect& region) {
    // Each test rules out a way the region could show through: hidden, a blend mode other than 0,
    // partial opacity, its own alpha, or a mask below full threshold.
    return child.visible == 1 && child.blend_mode == 0 && child.opacity == kFullLayerOpacity &&
           !child.alpha && (child.mask_name.empty() || child.mask_threshold == kFullLayerOpacity) &&
           contains(child.rect(), region);
}

bool shows(const LayerRecord& child) {
    // A child with texture_mode set is not drawn here, nor one that is hidden, fully transparent
    // or masked with threshold 0.
    return child.visible != 0 && child.opacity != 0 &&
           (child.mask_name.empty() || child.mask_threshold != 0) && child.texture_mode == 0;
}

// Blend modes beyond the 19 that exist are stored as given; they draw as the last one.
int blend_mode_of(const LayerRecord& child) {
    // With 19 modes, a stored 25 draws as mode 18.
    return std::min<int>(child.blend_mode, kBlendModeCount - 1);
}

} // namespace

void build_mask_weights(int threshold, int softness, int opacity, MaskWeights& weights) {
    const int64_t a = threshold, s = softness;
    for (int m = 0; m < 256; ++m) {
        int64_t w;
        // Softness 256 gives a hard edge: mask bytes above 255 minus the threshold get full weight
        // and the rest none. Threshold 128 splits between 127 and 128, and threshold 0 gives no
        // byte any weight.
        if (s == 256) {
            w = m <= 255 - a ? 0 : 256;
        } else {
            // Otherwise the weight rises along a ramp set by the softness. With threshold 128 and
            // softness 2, f equals m, so byte m weighs m + 1 and byte 255 weighs 256.
            int64_t f = a * (s >> 1) + a + ((m * s) >> 1) - 128 * s;
            w = f < 256 ? f + 1 : 256;
        }
        // The weight scales the opacity: with opacity 128 and w 256 the entry is 128.
        weights[m] = int32_t((opacity * w) >> 8);
    }
}

int Composer::compose(ObjectNode& node, bool nested, CompositionError& error) {
    LayerRecord* group = layer_of(node);
    if (!group) return 0;
    // A top-level set keeps its alpha; a nested group's alpha is cleared because its parent draws
    // it as opaque.
    group->alpha = !nested;
    const Surface target = group->picture();
    if (target.empty() || !group->region_valid) return 0;

    PixelRect region = group->pending;
    // The pending region is clipped to the picture and written back, so later calls see the
    // clipped rectangle.
    region.left = std::max<int64_t>(region.left, 0);
    region.top = std::max<int64_t>(region.top, 0);
    region.right = std::min<int64_t>(region.right, target.width - 1);
    region.bottom = std::min<int64_t>(region.bottom, target.height - 1);
    group->pending = region;
    if (region.empty()) return 0;
    // display grows by the region; a pending full redraw widens it to the whole picture once and
    // then clears the flag.
    group->display.include(region);
    if (group->full_redraw) {
        group->full_redraw = false;
        group->display = {0, 0, target.width - 1, target.height - 1};
    }

    auto& children = node.children;
    size_t first = 0;
    // Searching from the top finds the highest covering child. Everything below it is hidden and
    // skipped, including nested groups, which are then not recomposed in this pass.
    auto cover = std::find_if(children.rbegin(), children.rend(), [&](const auto& child) {
        const LayerRecord* layer = layer_of(*child);
        return layer && covers(*layer, region);
    });
    if (cover != children.rend()) {
        // rend() - cover counts the children up to and including the cover: with 5 children and
        // the cover at index 3 it is 4, so first is 3.
        first = size_t(children.rend() - cover) - 1;
    } else {
        // No child hides the region, so it is cleared to zero bytes, 4 per pixel, before the
        // children blend over it.
        const int64_t left = region.left, top = region.top, width = region.right - left + 1;
        run_rows(
            jobs_, 0, int(region.bottom - top + 1), width,
            [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    ops_.zero(target.at(int(left), int(top) + i), size_t(width) * 4);
            },
            small_job_pixels_);
    }

    for (size_t i = first; i < children.size(); ++i) {
        ObjectNode& child_node = *children[i];
        LayerRecord* child = layer_of(child_node);
        if (!child) continue;
        // A nested group is composed before it is tested and drawn, so its picture is current; its
        // failure stops this composition too.
        if (child_node.group && compose(child_node, true, error) != 0) return -1;
        if (!shows(*child)) continue;
        const PixelRect area = intersection(child->rect(), region);
        if (area.empty()) continue;

        const ObjectNode* mask_node = nullptr;
        if (!child->mask_name.empty()) {
            // The mask is resolved by name on every compose. A path with a space error is
            // reported, while a name that finds no leaf leaves the child unmasked.
            ResolvedPath path = resolve_object_path(child->mask_name, layers_.folder, false);
            if (path.space_error) {
                error = {100242, {path.path}};
                return -1;
            }
            mask_node = layers_.find(path.path, NodeKind::Leaf);
        }
        const LayerRecord* mask = mask_node ? layer_of(*mask_node) : nullptr;
        if (child->pixels) {
            // A mask only takes part below full threshold, and then it must match the child's
            // size, because draw reads both at the same offsets.
            if (mask && child->mask_threshold < kFullLayerOpacity) {
                if (mask->width != child->width || mask->height != child->height) {
                    error = {100310,
                             {child_node.name, child->width, child->height, mask_node->name,
                              mask->width, mask->height}};
                    return -1;
                }
            } else {
                mask = nullptr;
            }
            draw(*child, mask, target, area);
        }
        // drawn is set even for a child without pixels.
        child->drawn = true;
    }
    return 0;
}

// Jobs 101 to 104: the rows of `area` (in the group's pixels) from the child, and for 102 and 104
// from its mask, through the blend function the child's attributes choose.
void Composer::draw(const LayerRecord& child, const LayerRecord* mask, const Surface& target,
                    const PixelRect& area) {
    const Surface source = child.picture();
    if (source.empty()) return;
    const int dx = int(area.left), dy = int(area.top);
    // sx and sy move from the group's coordinates to the child's: a child at x 10 drawn from
    // area.left 14 starts at its column 4.
    const int sx = int(area.left - child.x), sy = int(area.top - child.y);
    const int64_t width = area.right - area.left + 1;
    const size_t bytes = size_t(width) * 4;
    const int rows = int(area.bottom - area.top + 1);
    const int mode = blend_mode_of(child);
    const int opacity = child.opacity;

    const Surface mask_picture = mask ? mask->picture() : Surface{};
    if (!mask_picture.empty()) {
        MaskWeights weights;
        // The weight table is built on each call from this child's threshold, softness and
        // opacity.
        build_mask_weights(child.mask_threshold, child.mask_softness, opacity, weights);
        // The row function is chosen once per child from its alpha, mode and opacity; each row is
        // written into the target in place.
        const MaskedRow row = ops_.masked_row(child.alpha, mode, opacity);
        run_rows(
            jobs_, 0, rows, width,
            [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    row(target.at(dx, dy + i), source.at(sx, sy + i), mask_picture.at(sx, sy + i),
                        weights, bytes);
            },
            small_job_pixels_);
        return;
    }
    const BlendRow row = ops_.blend_row(child.alpha, mode, opacity);
    run_rows(
        jobs_, 0, rows, width,
        [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                row(target.at(dx, dy + i), source.at(sx, sy + i), opacity, bytes);
        },
        small_job_pixels_);
}

} // namespace qelmar::graphics
