/*
 * Turns an object name into a path from the root. A name with no '.', '/' or ':' is simply joined
 * to the folder. Otherwise a working path is built and walked component by component: "./" and
 * "../" are applied, and spaces fail the name when they are not allowed. Every scan steps by
 * Shift-JIS character, so a trail byte is never taken for a separator.
 */
#include "common/object_path.h"

#include <vector>

#include "common/sjis.h"

namespace qelmar {

ResolvedPath resolve_object_path(std::string_view name, std::string_view folder,
                                 bool spaces_allowed) {
    ResolvedPath result;
    bool has_separator = false;
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i))
        if (name[i] == '.' || name[i] == '/' || name[i] == ':') has_separator = true;
    // A plain name is a leaf of the current folder.
    if (!has_separator) {
        result.path = folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
        result.working = result.path;
        return result;
    }

    std::string& working = result.working;
    if (name[0] == ':') {
        name.remove_prefix(1);
        if (!name.empty() && name[0] == '/') name.remove_prefix(1);
        working = name;
    } else {
        if (!folder.empty()) working = std::string(folder) + "/";
        if (name[0] == '/') name.remove_prefix(1);
        working += name;
    }

    std::string& out = result.path;
    // Example: folder "W0", name "a/../b": "W0/" starts at 0 and "a/" at 3, ".." cuts back to 3,
    // and the result is "W0/b". A ".." with nothing before it is ignored.
    std::vector<size_t> starts; // where each component copied with its "/" begins in `out`
    size_t i = 0;
    while (i < working.size()) {
        size_t end = i;
        bool space = false;
        while (end < working.size() && working[end] != '/') {
            if (working[end] == ' ') space = true;
            end += sjis_char_len(working, end);
        }
        // A space anywhere fails the whole name: path is emptied, while working stays for the
        // report.
        if (space && !spaces_allowed) {
            result.space = true;
            out.clear();
            return result;
        }
        std::string_view component(working.data() + i, end - i);
        bool slash = end < working.size();
        // Only a "." or ".." followed by "/" is special; a final ".." is copied as a name.
        if (slash && component == ".") {
            // skipped
        } else if (slash && component == "..") {
            if (!starts.empty()) {
                out.resize(starts.back());
                starts.pop_back();
            }
        } else {
            starts.push_back(out.size());
            out.append(component);
            if (slash) out += '/';
        }
        i = slash ? end + 1 : end;
    }
    if (!out.empty() && out.back() == '/') {
        out.pop_back();
        result.group = true;
    }
    return result;
}

} // namespace qelmar
