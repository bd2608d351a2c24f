/*
 * Helpers the save and file commands share: report names for arguments, layer paths built from two
 * parameter slots, a layer lookup that reports a failure through the script, and a message box
 * whose UTF-8 text is converted to Shift-JIS.
 */
#include "persistence/commands/command_support.h"

#include "common/sjis.h"
#include "script/report.h"

namespace qelmar::persistence {

std::string argument_name(const Engine& e, format::Command command, int slot) {
    const auto& arguments = e.script.command(command).arguments;
    // Any slot outside the list, including a negative one, gives an empty name.
    return slot >= 0 && size_t(slot) < arguments.size() ? arguments[size_t(slot)].name : "";
}

std::string layer_path(const script::ParameterArea& p, int path_slot, int number_slot) {
    std::string path = p.text(path_slot);
    // For example, path "bg" with the number 2 given becomes "bg.2".
    if (p.given(number_slot)) path += "." + std::to_string(p.number(number_slot));
    return path;
}

int find_layer(Engine& e, format::Command command, const std::string& path, PictureView& out) {
    LayerResult found{kLayerMissing, {}};
    // Without layer_pictures, the result stays kLayerMissing and is reported as a missing layer.
    if (e.layer_pictures) found = e.layer_pictures->find(path, out);
    if (found.error == 0) return 0;
    if (found.error == kLayerMissing)
        return script::report_here(e.script, kLayerMissing,
                                   {e.script.command_name(command),
                                    found.name.empty() ? path : found.name});
    return script::report_here(e.script, found.error, {found.name});
}

void show_message(Engine& e, std::string_view utf8_text) {
    e.reporter.message_box("", utf8_to_sjis(utf8_text));
}

} // namespace qelmar::persistence
