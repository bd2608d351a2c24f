// Trees of named objects: script threads, layers, sounds and menu nodes each live in one. Nodes
// are ordered among their siblings by an order number and found by paths of "/"-separated names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar {

// What a family keeps in its nodes (a thread record, a layer record, ...).
struct ObjectPayload {
    virtual ~ObjectPayload() = default;
};

struct ObjectNode {
    ObjectNode* parent = nullptr;
    std::string name; // the last path component (Shift-JIS); the root has none
    uint32_t key = 0; // 31-bit name hash, bit 31 set for a group
    int64_t order = 0;
    bool group = false;
    // Children sorted by ascending order number; among equal numbers the newest comes last.
    std::vector<std::unique_ptr<ObjectNode>> children;
    std::unique_ptr<ObjectPayload> payload;

    int child_count() const { return int(children.size()); }
    template <class T> T* payload_as() const { return static_cast<T*>(payload.get()); }
};

// The name key: MurmurHash2 of the name with bit 31 cleared, then set for a group.
uint32_t object_name_key(std::string_view name, bool group);

enum class NodeKind { Leaf, Group, Either };

// A path after resolution: "W0/bg.2" with the kind its spelling asks for.
struct ResolvedPath {
    std::string path;
    bool group = false;
    bool space_error = false; // a component holds a space (the caller reports, naming `path`)
};

// Resolves `name` against the current `folder`: ":" makes it absolute, "." and ".." components
// followed by "/" are applied, and a trailing "/" names a group. Spaces in a component are an
// error unless `space_tolerant`; on an error `path` holds the working path.
ResolvedPath resolve_object_path(std::string_view name, std::string_view folder,
                                 bool space_tolerant);

class ObjectTree {
  public:
    ObjectTree() : root_(std::make_unique<ObjectNode>()) { root_->group = true; }

    ObjectNode& root() { return *root_; }
    const ObjectNode& root() const { return *root_; }

    // The node a resolved path names, or nullptr.
    ObjectNode* find(std::string_view path, NodeKind kind) const;
    // The group a folder path ("a/b", "" for the root) names, or nullptr.
    ObjectNode* find_folder(std::string_view folder) const;

    // Creates a node at `path` (every component but the last must be an existing group).
    // Returns nullptr when a folder is missing and names it in `missing`.
    ObjectNode* create(std::string_view path, bool group, int64_t order, std::string* missing);
    ObjectNode& add_child(ObjectNode& parent, std::string name, bool group, int64_t order);

    // Takes a node out of its parent; the caller decides when it goes.
    std::unique_ptr<ObjectNode> unlink(ObjectNode& node);
    // Re-inserts a node among its siblings with a new order number.
    void reorder(ObjectNode& node, int64_t order);

  private:
    static void insert(ObjectNode& parent, std::unique_ptr<ObjectNode> node);
    std::unique_ptr<ObjectNode> root_;
};

} // namespace qelmar
