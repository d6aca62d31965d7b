// Steps that the native engine's edits share: detaching a node with the
// namespace declarations its subtree needs once it leaves its ancestors,
// handing a new detached node out, and setting a node's value.
#pragma once

#include <string_view>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/tree_copy.h"

namespace tvx::engine::native {

// Detach in two steps: Prepare makes every allocation (throws
// std::bad_alloc) and changes nothing; Commit takes the node out of its
// parent, declares on it what its names need from outside, and cannot fail.
// Dropped without Commit, nothing happens.
class Departure {
 public:
  explicit Departure(DomTree& tree) noexcept : tree_(tree), plan_(tree) {}
  void Prepare(TNode* node);
  void Commit() noexcept;

 private:
  DomTree& tree_;
  DomTree::DetachPlan plan_;
  OuterDeclarations declarations_;
  TNode* node_ = nullptr;
};

// Detaches `node` (nothing for an orphan root). Throws std::bad_alloc
// before any change.
void Detach(DomTree& tree, TNode* node);
// The same for a node that a caller moves or removes: when it is an
// attribute's value text, the attribute is left with an empty value.
void Move(DomTree& tree, TNode* node);
// What Move does to the node's former parent.
void LeftBy(Tree& store, TNode* parent) noexcept;
// Detaches `node` and frees it at once when nothing references it.
void Drop(DomTree& tree, TNode* node);

// Hands the new detached node `made` out as an orphan with its proxy; on
// failure it is freed (kOutOfMemory).
Status HandOut(DomTree& tree, TNode* made, Ref<Node>& node) noexcept;

// Sets the value of a node made or kept by edits: a block of the node's
// own, none for an empty value (whose data is still not null: the
// serializer writes "<?t ?>" for a processing instruction given empty
// data, as libxml2 does, and "<?t?>" for one read without any). False when
// memory is short (unchanged).
bool SetValue(Tree& store, TNode* node, std::string_view value) noexcept;

// Replaces an attribute's value; its value text, if one was made, leaves
// (an orphan while referenced; the next one is made from the new value).
// Throws std::bad_alloc.
Status SetAttributeValue(DomTree& tree, TNode* attribute, std::string_view value);

// A new node of `kind` named `name` (none when empty) with `value`; null
// when memory is short.
TNode* NewLeaf(Tree& store, Kind kind, std::string_view name, std::string_view value) noexcept;

}  // namespace tvx::engine::native
