// New nodes for edits, made in a document's store: namespace declarations,
// the declarations a subtree needs once it leaves its ancestors, and copies
// of subtrees (without recursion, so that a tree deeper than any parse
// limit copies as well as a shallow one). Nothing here links a node into a
// tree; a failure (memory short) leaves nothing behind.
#pragma once

#include <string_view>
#include <vector>

#include "libtarvex/engine/native/tree.h"
#include "libtarvex/engine/native/tree_edit.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {

// A declaration node (xmlns="uri" for an empty prefix, else
// xmlns:prefix="uri"), unlinked; null when memory is short.
TNode* NewDeclaration(Tree& tree, std::string_view prefix, std::string_view uri) noexcept;

// The declarations from outside a subtree that names inside it use
// (OuterBindings, declared in the reverse order of first use), made first
// and linked on the subtree's root later, so that an edit can make every
// allocation before it changes anything.
class OuterDeclarations {
 public:
  OuterDeclarations() noexcept = default;
  OuterDeclarations(const OuterDeclarations&) = delete;
  OuterDeclarations& operator=(const OuterDeclarations&) = delete;
  ~OuterDeclarations() { Discard(); }

  // Makes the declarations that the subtree at `root` needs (none unless it
  // is an element); false when memory is short (nothing made).
  bool Prepare(Tree& tree, const TNode* root) noexcept {
    Discard();
    tree_ = &tree;
    return NeedsNoOuterBinding(root) || Make(root);  // the first: most detaches
  }
  // Links those that names below `root` still use on it, after its own
  // declarations, and gives back the others. Cannot fail.
  void Apply(TNode* root) noexcept {
    if (!made_.empty()) Link(root);
  }
  // Gives back what was made and not applied.
  void Discard() noexcept {
    if (!made_.empty()) Free();
  }

 private:
  bool Make(const TNode* root) noexcept;
  void Link(TNode* root) noexcept;
  void Free() noexcept;

  Tree* tree_ = nullptr;
  std::vector<TNode*> made_;
};

// A detached copy of `source` in `tree` (the tree of `source`): an element
// with its declarations (not those of the "xml" prefix) and attributes, and
// its subtree when `deep`; a text, CDATA, comment, processing instruction
// or entity reference; an attribute; a declaration. Names keep their
// namespaces: a declaration from outside the copied subtree that a name
// inside uses is declared again on the copy's root, after its own, in the
// order of first use. Null when memory is short.
TNode* CopySubtree(Tree& tree, const TNode* source, bool deep) noexcept;

}  // namespace tvx::engine::native
