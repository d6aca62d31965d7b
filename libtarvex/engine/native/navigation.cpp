// Navigate: one step from any node, without records.
#include "libtarvex/engine/navigation.h"

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {
namespace {

// Answers a single navigation step by following the tree's own links, and makes a reference only
// for the node it arrives at. Navigate unwraps the caller's node, Target picks the link for the
// step, and the tree's Give fills in the result. Steps that make no sense for a kind of node, such
// as a sibling of an attribute, lead to null rather than to an error.
bool HasSiblings(const TNode* n) noexcept { return !IsAttribute(n) && !IsDocument(n); }

TNode* FirstElementFrom(TNode* n) noexcept {
  while (n != nullptr && !IsElement(n)) n = n->next();
  return n;
}

TNode* Target(TNode* n, Step step) noexcept {
  switch (step) {
    case Step::kFirstChild: return HasChildList(n) ? n->first() : nullptr;
    case Step::kLastChild: return HasChildList(n) ? n->last() : nullptr;
    case Step::kNextSibling: return HasSiblings(n) ? n->next() : nullptr;
    case Step::kPreviousSibling: return HasSiblings(n) ? n->prev() : nullptr;
    case Step::kParent: return n->parent();  // an attribute's: its element
    case Step::kFirstChildElement: return HasChildList(n) ? FirstElementFrom(n->first()) : nullptr;
    case Step::kNextSiblingElement: return HasSiblings(n) ? FirstElementFrom(n->next()) : nullptr;
  }
  return nullptr;
}

}  // namespace

Status Navigate(Node* node, Step step, Ref<Node>& found) noexcept {
  found.reset();
  NodeImpl* impl = NativeNode(node);
  // A null node is a bad argument, while a node of another implementation gives kFalse; found is
  // already empty in both cases.
  if (impl == nullptr) return node == nullptr ? kInvalidArg : kFalse;
  return impl->tree().Give(Target(impl->node(), step), found);
}

}  // namespace tvx::engine::native
