// The text commands (TEXTSTYLE, TEXTGET, TEXT, TEXTVALUE, TEXTSET, TEXTSETGET, TEXTWAIT), the
// message text and item kinds (system string variables 122 and 123), and the reveal step that
// lets a thread waiting on the message go on.
#pragma once

#include "common/object_tree.h"
#include "graphics/layers.h"
#include "graphics/text/text.h"
#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::text {

void bind_text(script::CommandTable& table, script::SystemVariables& variables);

// A layer as the text core draws into it (the message's target layer, LAYEROP's text): its
// picture and alpha flag; its whole area is marked changed once, after drawing, if a glyph landed.
class LayerTextTarget final : public TextTarget {
  public:
    LayerTextTarget(ObjectNode& node, graphics::LayerRecord& layer) : node_(node), layer_(layer) {}
    Surface picture() override { return layer_.picture(); }
    void set_alpha() override { layer_.alpha = true; }
    void mark_changed(const TextRect&) override { drawn_ = true; }
    void mark_if_drawn() {
        if (drawn_) graphics::Layers::mark_area_changed(node_);
    }

  private:
    ObjectNode& node_;
    graphics::LayerRecord& layer_;
    bool drawn_ = false;
};

// The engine's text core, made with the system's fonts (or the font service already set in
// `e.fonts`) on first use; its message display reads the engine's input counters.
TextCore& text_core(Engine& e);

// Once per script pass for a thread that waits on the message: reveals what is due on the target
// layer and clears the thread's message wait when the display releases it.
void step_message(Engine& e, script::ThreadRecord& t);

// A layer node is being deleted: when its record receives the message text, the message has no
// target any more.
void forget_message_target(Engine& e, const ObjectNode& gone);

} // namespace qelmar::text
