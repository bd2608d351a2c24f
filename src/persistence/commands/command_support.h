// What the save and file commands share: argument names for reports, layer paths, the layers.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"
#include "format/commands.h"
#include "persistence/layer_pictures.h"

namespace qelmar::persistence {

// The name of a command's argument at `slot` as the game defines it ("" when it defines none).
std::string argument_name(const Engine& e, format::Command command, int slot);

// A layer path as the commands build it: the path, with "." and the number appended when the
// number's slot is given.
std::string layer_path(const script::ParameterArea& p, int path_slot, int number_slot);

// Finds the layer that `path` names; reports 101250 (or the path resolver's report) when there
// is none. Returns 0, or -1 after the report.
int find_layer(Engine& e, format::Command command, const std::string& path, PictureView& out);

// The two halves of `bind_persistence`.
void bind_save_commands(script::CommandTable& table);
void bind_file_commands(script::CommandTable& table);

// A plain message box with a text of the engine's own (UTF-8 here, Shift-JIS on the screen).
void show_message(Engine& e, std::string_view utf8_text);

} // namespace qelmar::persistence
