// Paths of the object trees (layers, threads, sounds, menu nodes): "a/b/c" relative to a current
// folder, ":a/b" from the root, "./" and "../" components, a trailing "/" naming a group. The file
// lookup resolves file names with the same rules (empty folder, spaces allowed).
#pragma once

#include <string>
#include <string_view>

namespace qelmar {

struct ResolvedPath {
    std::string path;     // without a trailing "/"
    bool group = false;   // the name ended in "/"
    bool space = false;   // a component held a space and spaces were not allowed
    std::string working;  // the path that was walked (names the failure in its report)
};

// Resolves `name` against `folder`. Double-byte Shift-JIS characters are never split.
ResolvedPath resolve_object_path(std::string_view name, std::string_view folder,
                                 bool spaces_allowed);

} // namespace qelmar
