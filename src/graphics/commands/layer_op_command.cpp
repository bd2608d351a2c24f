// LAYEROP: one image operation on layers per call, chosen by the first operation parameter
// present. The subject S is parameters 0 and 4, the second layer D 1 and 5, the third E 2 and 6,
// the fourth F 3 and 7; D, E and F are created when they do not exist. Every result is drawn into
// a new buffer that then replaces the old one, so a failure leaves every picture as it was.
#include "graphics/commands/layer_op_command.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <tuple>

#include "common/numbers.h"
#include "common/sjis.h"
#include "engine/engine.h"
#include "graphics/commands/layer_names.h"
#include "graphics/commands/text_commands.h"
#include "graphics/composition.h"
#include "graphics/operations/canvas.h"
#include "graphics/operations/filters.h"
#include "graphics/operations/rotation.h"
#include "graphics/operations/scaling.h"
#include "graphics/operations/transitions.h"
#include "graphics/scalers.h"
#include "script/report.h"

namespace qelmar::graphics {
namespace {

using format::Command;
using script::ParameterArea;

// The operation parameters in the order in which the first one present is chosen. The text
// operations (62, 63) come between the two lists: they run first and the first operation of the
// second list present follows them.
constexpr std::array<int, 29> kOperations = {24, 25, 26, 27, 28, 29, 31, 32, 33, 42,
                                             43, 44, 45, 46, 47, 48, 49, 51, 52, 50,
                                             53, 54, 55, 56, 61, 57, 58, 59, 60};
constexpr std::array<int, 14> kOperationsAfterText = {34, 35, 36, 37, 38, 39, 40,
                                                      41, 64, 65, 66, 67, 68, 69};
constexpr int kSelectStyle = 62, kDrawText = 63;

constexpr int kValue = 9, kValue2 = 10;

// What an operation checks before it runs.
struct Rule {
    int64_t low = 0, high = -1;  // the range of V; none when high < low
    int whole_picture_error = 0; // reported when a rectangle is given
    int second_layer_error = 0;  // reported when D is not given
};

Rule rule_of(int operation) {
    switch (operation) {
    case 29:
        return {0, -1, 101282, 0};
    case 31:
    case 42:
    case 43:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
        return {0, 256};
    case 32:
    case 33:
        return {0, 0xFFFFFF};
    case 44:
    case 45:
    case 57:
        return {0, 1};
    case 46:
        return {0, 256, 101283, 0};
    case 53:
        return {0, 256, 101284, 0};
    case 40:
        return {0, 15};
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
        return {0, -1, 0, 101298};
    case 64:
    case 65:
        return {0, -1, 0, 101296};
    case 66:
    case 67:
        return {0, -1, 101281, 101297};
    default:
        return {};
    }
}

// Far beyond any picture: coordinates are kept within it so that no sum overflows.
constexpr int64_t kFar = int64_t(1) << 31;

int64_t bounded(int64_t v) {
    return std::clamp(v, -kFar, kFar);
}

// A layer of the command: its node and record.
struct Layer {
    ObjectNode* node = nullptr;
    LayerRecord* record = nullptr;
    explicit operator bool() const { return record != nullptr; }
};

// A picture that may be the one being written: a copy is read instead then.
class SourcePicture {
  public:
    SourcePicture(const LayerRecord& source, const LayerRecord& written) {
        view_ = source.picture();
        if (&source == &written && !view_.empty()) {
            copy_.assign(view_);
            view_ = copy_.view();
        }
    }
    const Surface& view() const { return view_; }

  private:
    Surface view_;
    OwnedSurface copy_;
};

class LayerOperation {
  public:
    LayerOperation(Engine& e, Layer subject)
        : engine_(e), rt_(e.script), p_(e.script.params), s_(subject), x0_(number_or(12, 0)),
          y0_(number_or(13, 0)) {}

    // Checks the operation's rules, creates the missing layers D, E and F, and performs it.
    int run(int operation);
    // Draws parameter 11's text into S at (x0, y0); x0 moves past it.
    int draw_text();

  private:
    int64_t number_or(int slot, int64_t fallback) const {
        return p_.given(slot) ? p_.number(slot) : fallback;
    }
    int64_t x1() const { return number_or(14, int64_t(s_.record->width) - 1); }
    int64_t y1() const { return number_or(15, int64_t(s_.record->height) - 1); }
    // The rectangle of S that filters and copies read: (x0, y0) within the picture, (x1, y1) no
    // further than its last pixel and not negative.
    PixelRect clamped_rectangle() const;

    int check(int operation, const Rule& rule);
    // Parameter 9 or 10 evaluated (0 when absent); nullopt after a report.
    std::optional<int64_t> value(int slot);
    // Parameter 9 within the operation's range; nullopt after a report.
    std::optional<int64_t> checked_value();
    int report_out_of_range(int slot, int64_t value, int64_t low, int64_t high);
    // The layer parameters `name_slot` and `number_slot` name, created when missing; an empty
    // Layer when not given; nullopt after a report.
    std::optional<Layer> second_layer(int name_slot, int number_slot);

    // A new w × h buffer; nullopt after a report.
    std::optional<LayerBuffer> new_buffer(int64_t width, int64_t height);
    // `buffer` becomes the layer's picture, the layer its size; both places are redrawn.
    void install(const Layer& layer, LayerBuffer buffer, bool alpha);

    int filter(int operation);
    int filter_in_place(int operation);
    int scale(int operation);
    int rotate_picture();
    int paste(int operation);
    int transition(int operation);
    int compare(bool keep_equal);
    int trim();
    int canvas();
    int copy(int operation);
    int swap(bool display_attributes);

    const Layer& target() const { return d_ ? d_ : s_; }

    Engine& engine_;
    script::Runtime& rt_;
    const ParameterArea& p_;
    Layer s_, d_, e_, f_; // S, D, E and F
    int64_t x0_, y0_;
    int64_t v_ = 0; // parameter 9 once the operation has evaluated it
};

PixelRect LayerOperation::clamped_rectangle() const {
    const LayerRecord& s = *s_.record;
    return {std::clamp<int64_t>(x0_, 0, std::max(s.width - 1, 0)),
            std::clamp<int64_t>(y0_, 0, std::max(s.height - 1, 0)),
            std::clamp<int64_t>(x1(), 0, std::max(s.width - 1, 0)),
            std::clamp<int64_t>(y1(), 0, std::max(s.height - 1, 0))};
}

std::optional<int64_t> LayerOperation::value(int slot) {
    if (!p_.given(slot)) return 0;
    const script::Parameter& parameter = p_.at(slot);
    const int64_t v = script::eval_number_of_type(rt_, parameter.code, parameter.expression_type);
    if (engine_.run.quit) return std::nullopt; // the evaluation reported
    return v;
}

int LayerOperation::report_out_of_range(int slot, int64_t value, int64_t low, int64_t high) {
    const format::CommandDef& def = rt_.command(Command::LayerOp);
    return script::report_here(rt_, 101000,
                               {def.name, def.arguments[size_t(slot)].name, value, low, high});
}

int LayerOperation::check(int operation, const Rule& rule) {
    const format::CommandDef& def = rt_.command(Command::LayerOp);
    const std::string& name = def.arguments[size_t(operation)].name;
    constexpr int kRectangle[] = {12, 13, 14, 15};
    if (rule.whole_picture_error && std::any_of(std::begin(kRectangle), std::end(kRectangle),
                                                [&](int slot) { return p_.given(slot); }))
        return script::report_here(rt_, rule.whole_picture_error, {def.name, name});
    if (rule.second_layer_error && !p_.given(1))
        return script::report_here(rt_, rule.second_layer_error, {def.name, name});
    if (rule.low <= rule.high) {
        auto v = value(kValue);
        if (!v) return -1;
        // The low 32 bits, unsigned: a negative value is out of range.
        const uint32_t low32 = uint32_t(uint64_t(*v));
        if (low32 < rule.low || low32 > rule.high)
            return report_out_of_range(kValue, *v, rule.low, rule.high);
        v_ = *v;
    }
    return 0;
}

std::optional<Layer> LayerOperation::second_layer(int name_slot, int number_slot) {
    if (!p_.given(name_slot)) return Layer{};
    auto name = resolve_layer_name(engine_, numbered(p_.text(name_slot), p_, number_slot),
                                   p_.given(number_slot));
    if (!name) return std::nullopt;
    if (name->kind == NodeKind::Group) {
        script::report_here(rt_, 101291, {rt_.command_name(Command::LayerOp), name->path});
        return std::nullopt;
    }
    Layers& layers = engine_.layers;
    ObjectNode* node = layers.find(name->path, NodeKind::Leaf);
    if (!node) {
        std::string missing;
        node = layers.tree.create(name->path, false, 1, &missing);
        if (!node) {
            script::report_here(rt_, 100230, {missing});
            return std::nullopt;
        }
    }
    LayerRecord* record = layer_of(*node);
    if (!record) record = &layers.attach_new_record(*node);
    return Layer{node, record};
}

std::optional<LayerBuffer> LayerOperation::new_buffer(int64_t width, int64_t height) {
    LayerBuffer buffer;
    BufferError error = allocate_layer_buffer(buffer, width, height);
    if (error == BufferError::None) return buffer;
    report_layer_buffer_error(engine_, error, width, height);
    return std::nullopt;
}

void LayerOperation::install(const Layer& layer, LayerBuffer buffer, bool alpha) {
    LayerRecord& record = *layer.record;
    Layers::mark_area_changed(*layer.node);
    record.width = buffer.width();
    record.height = buffer.height();
    record.pixels = std::move(buffer);
    record.alpha = alpha;
    Layers::mark_area_changed(*layer.node);
}

int LayerOperation::run(int operation) {
    const Rule rule = rule_of(operation);
    if (check(operation, rule) != 0) return -1;
    for (auto [layer, name_slot, number_slot] :
         {std::tuple{&d_, 1, 5}, std::tuple{&e_, 2, 6}, std::tuple{&f_, 3, 7}}) {
        auto found = second_layer(name_slot, number_slot);
        if (!found) return -1;
        *layer = *found;
    }
    switch (operation) {
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
        return scale(operation);
    case 29:
        return rotate_picture();
    case 43:
    case 58:
    case 59:
    case 60:
        return filter_in_place(operation);
    case 34:
    case 35:
        return paste(operation);
    case 36:
    case 37:
        return transition(operation);
    case 38:
        return compare(false);
    case 39:
        return compare(true);
    case 40:
        return trim();
    case 41:
        return canvas();
    case 64:
    case 65:
        return copy(operation);
    case 66:
        return swap(false);
    case 67:
        return swap(true);
    // The texture operations belong to the texture composition, which this engine has not.
    case 68:
    case 69:
        return 0;
    default:
        return filter(operation);
    }
}

int LayerOperation::filter(int operation) {
    const Surface picture = s_.record->picture();
    if (picture.empty()) return 0;
    std::optional<int64_t> v2;
    if (operation >= 54 && operation <= 56) {
        // Waves and the swirl take any value: as signed 32-bit numbers.
        v2 = value(kValue2);
        if (!v2) return -1;
    }
    if (operation == 54 || operation == 55 || operation == 56 || operation == 61) {
        auto v = value(kValue);
        if (!v) return -1;
        v_ = *v;
    }
    const PixelRect r = clamped_rectangle();
    auto buffer = new_buffer(r.right - r.left + 1, r.bottom - r.top + 1);
    if (!buffer) return -1;
    const Surface out = buffer->picture();
    const Surface in{picture.at(int(r.left), int(r.top)), out.width, out.height, picture.stride};
    const bool alpha = s_.record->alpha;
    const int v = int(int32_t(uint32_t(uint64_t(v_))));
    const int radius = std::max(v, 1);
    RowJobs* jobs = engine_.workers.get();
    switch (operation) {
    case 31:
        saturate(in, out, v);
        break;
    case 32:
        colour_levels(in, out, uint32_t(v_));
        break;
    case 33:
        sepia(in, out);
        break;
    case 42:
        brightness(in, out, v);
        break;
    case 44:
        flip(in, out);
        break;
    case 45:
        mirror(in, out);
        break;
    case 46:
        mosaic(in, out, radius);
        break;
    case 47:
    case 50:
        box_blur(in, out, radius, BlurDirection::Both, alpha, jobs);
        break;
    case 48:
        box_blur(in, out, radius, BlurDirection::Horizontal, alpha, jobs);
        break;
    case 49:
        box_blur(in, out, radius, BlurDirection::Vertical, alpha, jobs);
        break;
    case 51:
    case 52:
        shadow(in, out, radius, jobs);
        break;
    case 53:
        for (int y = 0; y < out.height; ++y)
            std::memcpy(out.row(y), in.row(y), size_t(out.width) * 4);
        scatter(out, v / 2, engine_.filters.random);
        break;
    case 54:
    case 55:
    case 56:
        wave(in, out, v, int(int32_t(uint32_t(uint64_t(*v2)))), operation != 55, operation != 54);
        break;
    case 57:
        invert(in, out);
        break;
    case 61:
        swirl(in, out, v, engine_.filters.swirl);
        break;
    default:
        break;
    }
    install(target(), std::move(*buffer), alpha);
    return 0;
}

int LayerOperation::filter_in_place(int operation) {
    const LayerRecord& s = *s_.record;
    const Surface picture = s.picture();
    if (picture.empty()) return 0;
    if (operation != 43) {
        auto v = value(kValue);
        if (!v) return -1;
        v_ = *v;
    }
    const PixelRect r = clamped_rectangle();
    const bool whole =
        r.left == 0 && r.top == 0 && r.right == s.width - 1 && r.bottom == s.height - 1;
    const uint32_t v = uint32_t(uint64_t(v_));
    bool alpha = s.alpha;
    // The alpha flag after setting alpha bytes: off only when every byte became 255.
    if (operation == 59) alpha = !((v & 0xFF) == 0xFF && whole);
    if (operation == 60) alpha = !((v >> 24) == 0xFF && whole);
    auto apply = [&](const Surface& on) {
        const Surface in{on.at(int(r.left), int(r.top)), int(r.right - r.left + 1),
                         int(r.bottom - r.top + 1), on.stride};
        switch (operation) {
        case 43:
            threshold(in, int(v));
            break;
        case 58:
            fill(in, 0xFF000000u | (v & 0xFFFFFF));
            break;
        case 59:
            set_alpha(in, uint8_t(v));
            break;
        case 60:
            fill(in, v);
            break;
        }
    };
    if (!d_) {
        Layers::mark_area_changed(*s_.node);
        apply(picture);
        s_.record->alpha = alpha;
        Layers::mark_area_changed(*s_.node);
        return 0;
    }
    // With D the operation works on a copy of S's whole picture, which becomes D's.
    auto buffer = new_buffer(s.width, s.height);
    if (!buffer) return -1;
    const Surface copy = buffer->picture();
    for (int y = 0; y < copy.height; ++y)
        std::memcpy(copy.row(y), picture.row(y), size_t(copy.width) * 4);
    apply(copy);
    install(d_, std::move(*buffer), alpha);
    return 0;
}

int LayerOperation::scale(int operation) {
    const int64_t fine_width = number_or(22, wrap_mul(number_or(16, 0), 100));
    const int64_t fine_height = number_or(23, wrap_mul(number_or(17, 0), 100));
    const int64_t width = fine_width / 100, height = fine_height / 100;
    if (width < 1 || width > kMaxLayerWidth)
        return report_out_of_range(16, width, 1, kMaxLayerWidth);
    if (height < 1 || height > kMaxLayerWidth)
        return report_out_of_range(17, height, 1, kMaxLayerWidth);
    const Surface picture = s_.record->picture();
    if (picture.empty()) return 0;
    const FineRect rect{
        bounded(number_or(18, wrap_mul(x0_, 100))), bounded(number_or(19, wrap_mul(y0_, 100))),
        bounded(number_or(20, wrap_mul(x1(), 100))), bounded(number_or(21, wrap_mul(y1(), 100)))};

    // D keeps its buffer when it has the target size, or when it keeps its size and the target
    // is smaller both ways; the result is drawn into its top-left part then.
    const LayerRecord* d = d_.record;
    const bool keep = d && !d->picture().empty() &&
                      ((d->width == width && d->height == height) ||
                       (d->keep_size == 1 && width < d->width && height < d->height));
    auto buffer = new_buffer(width, height);
    if (!buffer) return -1;
    const Surface out = buffer->picture();

    const bool selected = operation == 24 || p_.number(operation) == 1;
    const bool vector = engine_.pixels->form() != PixelForm::Scalar;
    RowJobs* jobs = engine_.workers.get();
    if (selected) {
        switch (operation) {
        case 24:
            scale_nearest(picture, int(rect.left / 100), int(rect.top / 100),
                          int(rect.right / 100 - rect.left / 100 + 1),
                          int(rect.bottom / 100 - rect.top / 100 + 1), out, jobs);
            break;
        case 25:
            // With the vector routines the rows go to the workers, and only the horizontal
            // weights are sharpened.
            scale_bilinear(picture, rect, fine_width, fine_height, out, make_sharpening(), !vector,
                           vector ? jobs : nullptr);
            break;
        case 26:
            scale_bicubic(picture, rect, fine_width, fine_height, out, jobs);
            break;
        case 27:
            scale_supersampled(picture, rect, out, make_sharpening(), jobs);
            break;
        case 28: {
            const PixelRect whole{rect.left / 100, rect.top / 100, rect.right / 100,
                                  rect.bottom / 100};
            const int64_t left = std::max<int64_t>(whole.left, 0),
                          top = std::max<int64_t>(whole.top, 0);
            const int64_t right = std::min<int64_t>(whole.right, picture.width - 1);
            const int64_t bottom = std::min<int64_t>(whole.bottom, picture.height - 1);
            if (right < left || bottom < top) break;
            const Surface part{picture.at(int(left), int(top)), int(right - left + 1),
                               int(bottom - top + 1), picture.stride};
            if (!scale_lanczos(part, out)) {
                report_layer_buffer_error(engine_, BufferError::Failed, out.width, part.height);
                return -1;
            }
            break;
        }
        }
    }
    if (keep) {
        if (!selected) return 0;
        const Layer& dl = d_;
        Layers::mark_area_changed(*dl.node);
        const Surface into = dl.record->picture();
        for (int y = 0; y < out.height; ++y)
            std::memcpy(into.row(y), out.row(y), size_t(out.width) * 4);
        Layers::mark_area_changed(*dl.node);
        return 0;
    }
    install(target(), std::move(*buffer), s_.record->alpha);
    return 0;
}

int LayerOperation::rotate_picture() {
    auto v = value(kValue);
    if (!v) return -1;
    const Surface picture = s_.record->picture();
    if (picture.empty()) return 0;
    const int32_t degrees = int32_t(uint32_t(uint64_t(*v)));
    const int angle = (degrees % 360 + 360) % 360;
    auto buffer = new_buffer(picture.width, picture.height);
    if (!buffer) return -1;
    // D's old buffer of the same byte size is drawn over (what the rotation leaves stays).
    if (d_ && d_.record->pixels &&
        layer_buffer_bytes(d_.record->pixels.width(), d_.record->pixels.height()) ==
            layer_buffer_bytes(picture.width, picture.height))
        std::memcpy(buffer->data(), d_.record->pixels.data(),
                    size_t(layer_buffer_bytes(picture.width, picture.height)));
    const SourcePicture source(*s_.record, *target().record);
    rotate(source.view(), buffer->picture(), angle,
           p_.number(29) == 2 ? RotationMethod::Keep : RotationMethod::Clear);
    install(target(), std::move(*buffer), degrees % 180 != 0 || s_.record->alpha);
    return 0;
}

int LayerOperation::paste(int operation) {
    const Surface dest = d_.record->picture();
    const SourcePicture source(*s_.record, *d_.record);
    if (dest.empty() || source.view().empty()) return 0;
    Layers::mark_area_changed(*d_.node);
    if (operation == 34)
        graphics::paste(*engine_.pixels, source.view(), dest, x0_, y0_, s_.record->opacity);
    else
        paste_faded(*engine_.pixels, source.view(), dest, x0_, y0_, s_.record->opacity,
                    d_.record->opacity);
    d_.record->alpha = true;
    Layers::mark_area_changed(*d_.node);
    return 0;
}

// The cross-fade (36) of S and D into E, and the rule transition (37) from S to D through E
// into F. Without E (or F) there is nothing to draw into and nothing changes.
int LayerOperation::transition(int operation) {
    auto v = value(kValue);
    if (!v) return -1;
    const uint32_t progress = uint32_t(uint64_t(*v));
    const Layer& into = operation == 36 ? e_ : f_;
    if (!e_ || !into) return 0;
    std::optional<int64_t> softness;
    if (operation == 37 && !(softness = value(kValue2))) return -1;
    const Surface dest = into.record->picture();
    const SourcePicture first(*s_.record, *into.record), second(*d_.record, *into.record);
    if (dest.empty() || first.view().empty() || second.view().empty()) return 0;
    Layers::mark_area_changed(*into.node);
    if (operation == 36) {
        cross_fade(*engine_.pixels, first.view(), second.view(), dest, x0_, y0_,
                   progress < 256 ? int(progress) + 1 : 256, engine_.workers.get());
    } else {
        const SourcePicture rule(*e_.record, *into.record);
        if (!rule.view().empty())
            rule_transition(*engine_.pixels, first.view(), second.view(), rule.view(), dest, x0_,
                            y0_, int(std::min<uint32_t>(progress, 255)),
                            int(int32_t(uint32_t(uint64_t(*softness)))));
    }
    into.record->alpha = true;
    Layers::mark_area_changed(*into.node);
    return 0;
}

int LayerOperation::compare(bool keep_equal) {
    const Surface dest = d_.record->picture();
    const SourcePicture source(*s_.record, *d_.record);
    if (dest.empty() || source.view().empty()) return 0;
    Layers::mark_area_changed(*d_.node);
    graphics::compare(source.view(), dest, x0_, y0_, keep_equal);
    d_.record->alpha = true;
    Layers::mark_area_changed(*d_.node);
    return 0;
}

// A picture without any pixel of alpha keeps its whole size: there is nothing to trim to.
int LayerOperation::trim() {
    const Surface picture = s_.record->picture();
    if (picture.empty()) return 0;
    const PixelRect bounds = opaque_bounds(picture);
    const PixelRect r = bounds.empty() ? PixelRect{0, 0, picture.width - 1, picture.height - 1}
                                       : trim_rect(bounds, int(v_), picture.width, picture.height);
    auto buffer = new_buffer(r.right - r.left + 1, r.bottom - r.top + 1);
    if (!buffer) return -1;
    const Surface out = buffer->picture();
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.row(y), picture.at(int(r.left), int(r.top) + y), size_t(out.width) * 4);
    install(target(), std::move(*buffer), s_.record->alpha);
    return 0;
}

int LayerOperation::canvas() {
    const Surface picture = s_.record->picture();
    if (picture.empty()) return 0;
    const int64_t left = bounded(x0_), top = bounded(y0_), right = bounded(x1()),
                  bottom = bounded(y1());
    const int64_t width = left + right + picture.width, height = top + bottom + picture.height;
    if (width <= 0 || height <= 0) {
        engine_.reporter.message_box("", utf8_to_sjis("リサイズ後のサイズが不正です。"));
        return -1;
    }
    auto buffer = new_buffer(width, height);
    if (!buffer) return -1;
    extend_canvas(picture, buffer->picture(), left, top);
    const bool grown = left > 0 || top > 0 || right > 0 || bottom > 0;
    install(target(), std::move(*buffer), grown || s_.record->alpha);
    return 0;
}

// The copies of a layer. Moving a character model along with the picture (65, and 64 for an
// animated-model layer) needs the model host, which this engine has not: the layers it would
// move never exist here.
int LayerOperation::copy(int operation) {
    const Surface picture = s_.record->picture();
    if (picture.empty()) return 0;
    const PixelRect r = clamped_rectangle();
    auto buffer = new_buffer(r.right - r.left + 1, r.bottom - r.top + 1);
    if (!buffer) return -1;
    const Surface out = buffer->picture();
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.row(y), picture.at(int(r.left), int(r.top) + y), size_t(out.width) * 4);
    if (operation == 64) {
        // The old place is redrawn before the position changes with the attributes.
        Layers::mark_area_changed(*d_.node);
        copy_layer_attributes(*s_.record, *d_.record);
    }
    install(d_, std::move(*buffer), s_.record->alpha);
    return 0;
}

int LayerOperation::swap(bool display_attributes) {
    Layers::mark_area_changed(*s_.node);
    Layers::mark_area_changed(*d_.node);
    swap_layers(engine_.layers.tree, *s_.node, *d_.node, display_attributes);
    Layers::mark_area_changed(*s_.node);
    Layers::mark_area_changed(*d_.node);
    return 0;
}

int LayerOperation::draw_text() {
    auto outline = value(kValue);
    if (!outline) return -1;
    if (!p_.given(11) || s_.record->picture().empty()) return 0;
    text::LayerTextTarget target(*s_.node, *s_.record);
    const auto drawn = text::text_core(engine_).draw_text(
        target, p_.text(11), int(bounded(x0_)), int(bounded(y0_)), int(int32_t(*outline)));
    target.mark_if_drawn();
    if (drawn.report) return script::report_here(rt_, drawn.report);
    x0_ = drawn.x;
    return 0;
}

// The subject: a group is composed first, so that its picture is up to date. Nothing when it
// does not exist; nullopt after a report.
std::optional<Layer> subject(Engine& e) {
    const ParameterArea& p = e.script.params;
    auto name = resolve_layer_name(e, numbered(p.given(0) ? p.text(0) : "", p, 4), p.given(4));
    if (!name) return std::nullopt;
    ObjectNode* node = e.layers.find(name->path, name->kind);
    LayerRecord* record = node ? layer_of(*node) : nullptr;
    if (!record) return Layer{};
    if (node->group) {
        e.layers.apply_pending_attributes(*node);
        CompositionError failure;
        if (Composer(e.layers, *e.pixels, e.workers.get())
                .compose(*node, !record->layer_set, failure) != 0) {
            auto position = script::current_position(e.script);
            e.reporter.report(failure.code, true, position ? &*position : nullptr, failure.args);
            return std::nullopt;
        }
    }
    return Layer{node, record};
}

template <size_t N> int first_given(const ParameterArea& p, const std::array<int, N>& slots) {
    for (int slot : slots)
        if (p.given(slot)) return slot;
    return 0;
}

} // namespace

int layer_op_command(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::LayerOp) != 0) return -1;
    const ParameterArea& p = rt.params;
    const int operation = first_given(p, kOperations);
    const bool text = operation == 0 && (p.given(kSelectStyle) || p.given(kDrawText));
    const int following = operation == 0 ? first_given(p, kOperationsAfterText) : 0;
    int status = 0;
    if (operation != 0 || text || following != 0) {
        auto s = subject(e);
        if (!s) return -1;
        if (*s) {
            LayerOperation op(e, *s);
            if (operation != 0) return op.run(operation);
            if (p.given(kSelectStyle)) text::text_core(e).styles.select(p.number(kSelectStyle));
            if (p.given(kDrawText)) status = op.draw_text();
            if (status == 0 && following != 0) status = op.run(following);
        }
    }
    // The style slot that 62 selected stays only for the operations that follow it.
    if (following == 0 && e.text) e.text->styles.select(0);
    return status;
}

} // namespace qelmar::graphics
