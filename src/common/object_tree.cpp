/*
 * Stores named nodes in a tree whose parents own their children through unique_ptr, each child
 * list sorted by order number. Lookups split a resolved path at '/', walk the leading parts as
 * groups and match the last part by kind, testing the cheap name key before the full name. Nodes
 * are created only under existing groups. unlink hands a node, with its whole subtree, back to the
 * caller, and reorder is an unlink followed by a sorted reinsert. Object names are also resolved
 * into such paths here.
 */
#include "common/object_tree.h"

#include <algorithm>

#include "common/hash.h"
#include "common/sjis.h"

namespace qelmar {
namespace {

// Splits at "/" without looking inside double-byte characters.
std::vector<std::string_view> split_path(std::string_view path) {
    // The parts are views into `path`, which must outlive them. Every input yields at least one
    // part: "" gives one empty part and "a/" gives "a" and "", so callers use back() without a
    // check.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i += sjis_char_len(path, i)) {
        if (path[i] == '/') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(path.substr(start));
    return parts;
}

ObjectNode* find_child(const ObjectNode& parent, std::string_view name, NodeKind kind) {
    uint32_t leaf_key = object_name_key(name, false);
    for (const auto& child : parent.children) {
        // Group matches only groups and Leaf only leaves. The masked key ignores the group bit, so
        // one leaf key serves both kinds. With duplicate names, the first in sibling order (lowest
        // order number) is found.
        bool kind_ok = kind == NodeKind::Either || (kind == NodeKind::Group) == child->group;
        if (kind_ok && (child->key & 0x7FFFFFFF) == leaf_key && child->name == name)
            return child.get();
    }
    return nullptr;
}

} // namespace

uint32_t object_name_key(std::string_view name, bool group) {
    return (murmur2(name) & 0x7FFFFFFFu) | (group ? 0x80000000u : 0u);
}

ResolvedPath resolve_object_path(std::string_view name, std::string_view folder,
                                 bool space_tolerant) {
    ResolvedPath result;
    bool special = false;
    for (size_t i = 0; i < name.size(); i += sjis_char_len(name, i))
        if (name[i] == '.' || name[i] == '/' || name[i] == ':') special = true;
    if (!special) {
        result.path = folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
        return result;
    }
    std::string working;
    if (name[0] == ':') {
        name.remove_prefix(1);
        if (!name.empty() && name[0] == '/') name.remove_prefix(1);
        working = name;
    } else {
        if (!name.empty() && name[0] == '/') name.remove_prefix(1);
        working = folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
    }
    std::string out;
    size_t start = 0;
    // The loop runs to size() inclusive, so the last component, which has no "/", is handled at
    // the end.
    for (size_t i = 0; i <= working.size();) {
        bool at_end = i == working.size();
        if (!at_end && working[i] != '/') {
            i += sjis_char_len(working, i);
            continue;
        }
        std::string_view component(working.data() + start, i - start);
        bool slash = !at_end;
        // On a space, the unresolved working path is returned for the report.
        if (!space_tolerant && component.find(' ') != std::string_view::npos) {
            result.path = working;
            result.space_error = true;
            return result;
        }
        if (component == "." && slash) {
            // skipped
        } else if (component == ".." && slash) {
            if (!out.empty()) {
                // Example: "W0/a/" becomes "W0/a"; its last "/" is at 2, so out is cut to "W0/".
                // "a/" becomes "".
                out.pop_back(); // the "/" of the last component
                size_t cut = out.rfind('/');
                out.resize(cut == std::string::npos ? 0 : cut + 1);
            }
        } else {
            out.append(component);
            if (slash) out.push_back('/');
        }
        start = i + 1;
        i = start;
        if (at_end) break;
    }
    if (!out.empty() && out.back() == '/') {
        out.pop_back();
        result.group = true;
    }
    result.path = std::move(out);
    return result;
}

ObjectNode* ObjectTree::find_folder(std::string_view folder) const {
    ObjectNode* node = root_.get();
    if (folder.empty()) return node;
    for (std::string_view part : split_path(folder)) {
        node = find_child(*node, part, NodeKind::Group);
        if (!node) return nullptr;
    }
    return node;
}

ObjectNode* ObjectTree::find(std::string_view path, NodeKind kind) const {
    auto parts = split_path(path);
    ObjectNode* node = root_.get();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        node = find_child(*node, parts[i], NodeKind::Group);
        if (!node) return nullptr;
    }
    return find_child(*node, parts.back(), kind);
}

// No check is made for a sibling of the same name, so create can add a duplicate.
ObjectNode* ObjectTree::create(std::string_view path, bool group, int64_t order,
                               std::string* missing) {
    auto parts = split_path(path);
    ObjectNode* parent = root_.get();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        ObjectNode* next = find_child(*parent, parts[i], NodeKind::Group);
        if (!next) {
            if (missing) *missing = std::string(parts[i]);
            return nullptr;
        }
        parent = next;
    }
    return &add_child(*parent, std::string(parts.back()), group, order);
}

ObjectNode& ObjectTree::add_child(ObjectNode& parent, std::string name, bool group, int64_t order) {
    auto node = std::make_unique<ObjectNode>();
    // The key is computed before `name` is moved from.
    node->key = object_name_key(name, group);
    node->name = std::move(name);
    node->group = group;
    node->order = order;
    // The reference stays valid while the node is owned, since only the unique_ptr moves when the
    // children vector grows.
    ObjectNode& ref = *node;
    insert(parent, std::move(node));
    return ref;
}

void ObjectTree::insert(ObjectNode& parent, std::unique_ptr<ObjectNode> node) {
    node->parent = &parent;
    // Before the first sibling with a greater order number: the newest of equals comes last.
    auto at = std::upper_bound(parent.children.begin(), parent.children.end(), node->order,
                               [](int64_t order, const auto& c) { return order < c->order; });
    // upper_bound needs the children already sorted. Example: with orders [1, 3, 3, 5], a new 3
    // lands between the second 3 and the 5.
    parent.children.insert(at, std::move(node));
}

std::unique_ptr<ObjectNode> ObjectTree::unlink(ObjectNode& node) {
    ObjectNode* parent = node.parent;
    // The root and detached nodes give nullptr; the node's own children stay with it.
    if (!parent) return nullptr;
    auto& siblings = parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](const auto& c) { return c.get() == &node; });
    if (it == siblings.end()) return nullptr;
    std::unique_ptr<ObjectNode> owned = std::move(*it);
    siblings.erase(it);
    owned->parent = nullptr;
    return owned;
}

void ObjectTree::reorder(ObjectNode& node, int64_t order) {
    // The parent is saved first because unlink clears it; a detached node only takes the new
    // number.
    ObjectNode* parent = node.parent;
    auto owned = unlink(node);
    if (!owned) {
        node.order = order;
        return;
    }
    owned->order = order;
    insert(*parent, std::move(owned));
}

} // namespace qelmar
