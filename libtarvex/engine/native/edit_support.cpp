#include "libtarvex/engine/native/edit_support.h"

#include <new>

namespace tvx::engine::native {

void Departure::Prepare(TNode* node) {
  if (node->parent() == nullptr) return;  // already an orphan root
  // Names may be bound by declarations of the old ancestors; the subtree
  // gets its own so that it keeps its meaning wherever it goes.
  if (!declarations_.Prepare(tree_.store(), node)) throw std::bad_alloc();
  tree_.PrepareDetach(node, plan_);
  node_ = node;
}

void Departure::Commit() noexcept {
  if (node_ == nullptr) return;
  tree_.CommitDetach(plan_);
  declarations_.Apply(node_);
  node_ = nullptr;
}

void Detach(DomTree& tree, TNode* node) {
  Departure departure(tree);
  departure.Prepare(node);
  departure.Commit();
}

void Move(DomTree& tree, TNode* node) {
  TNode* parent = node->parent();
  Departure departure(tree);
  departure.Prepare(node);
  // Before the commit: that frees the detached subtree the parent is in when
  // nothing references it any more.
  LeftBy(tree.store(), parent);
  departure.Commit();
}

void LeftBy(Tree& store, TNode* parent) noexcept {
  if (parent == nullptr || parent->kind != Kind::kAttribute) return;
  // An attribute's value text left it: the attribute is left without a
  // value (when even that cannot be had, its old block stays with the tree).
  if (!SetValue(store, parent, {})) {
    parent->set_value(Str{});
    parent->flags &= static_cast<uint8_t>(~kOwnsValue);
  }
}

void Drop(DomTree& tree, TNode* node) {
  Detach(tree, node);
  tree.DropIfUnreferenced(node);
}

Status HandOut(DomTree& tree, TNode* made, Ref<Node>& node) noexcept {
  if (made == nullptr) return kOutOfMemory;
  try {
    tree.AdoptOrphan(made);
  } catch (...) {
    tree.store().FreeSubtree(made);
    return kOutOfMemory;
  }
  try {
    node = tree.Proxy(made);
  } catch (...) {
    tree.DropIfUnreferenced(made);
    return kOutOfMemory;
  }
  return kOk;
}

bool SetValue(Tree& store, TNode* node, std::string_view value) noexcept {
  if (value.empty() && (node->flags & kOwnsValue) == 0) {
    node->set_value(Str{"", 0});  // present, and empty
    return true;
  }
  return store.SetOwnedValue(node, value);
}

Status SetAttributeValue(DomTree& tree, TNode* attribute, std::string_view value) {
  while (TNode* child = attribute->first()) Drop(tree, child);
  return SetValue(tree.store(), attribute, value) ? kOk : kOutOfMemory;
}

TNode* NewLeaf(Tree& store, Kind kind, std::string_view name, std::string_view value) noexcept {
  TNode* node = store.NewNode(kind);
  if (node == nullptr) return nullptr;
  if (!name.empty()) {
    node->set_name(store.Intern(name));
    if (node->name() == nullptr) {
      store.FreeNode(node);
      return nullptr;
    }
  }
  if (!SetValue(store, node, value)) {
    store.FreeNode(node);
    return nullptr;
  }
  return node;
}

}  // namespace tvx::engine::native
