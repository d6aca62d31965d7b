// Builds small native trees by hand, for tests of the pieces that read or
// change trees without the parser.
#pragma once

#include <string_view>

#include "libtarvex/engine/native/tree_edit.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native::testing {

// Appends a node of `kind` below `parent` (an attribute or declaration to
// its attribute list), named `name` (may be empty) with `value`.
inline TNode* Add(Tree& tree, TNode* parent, Kind kind, std::string_view name = {},
                  std::string_view value = {}, std::string_view uri = {}) {
  TNode* n = tree.NewNode(kind);
  if (!name.empty()) n->set_name(tree.Intern(name));
  if (!value.empty()) {
    Str copy;
    tree.CopyString(value, copy);
    n->set_value(copy);
  }
  if (!uri.empty()) n->set_uri(tree.InternUri(uri));
  n->set_parent(parent);
  if (kind == Kind::kAttribute || kind == Kind::kNamespace) {
    TNode* prev = nullptr;
    for (TNode* a = parent->attributes(); a != nullptr; a = a->next()) prev = a;
    n->set_prev(prev);
    if (prev != nullptr) {
      prev->set_next(n);
    } else {
      parent->set_attributes(n);
    }
    return n;
  }
  LinkChild(parent, n, nullptr);
  return n;
}

}  // namespace tvx::engine::native::testing
