// Builds small native trees by hand, for tests of the pieces that read or
// change trees without the parser.
#pragma once

#include <string_view>

#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native::testing {

// Appends a node of `kind` below `parent` (an attribute or declaration to
// its attribute list), named `name` (may be empty) with `value`.
inline TNode* Add(Tree& tree, TNode* parent, Kind kind, std::string_view name = {},
                  std::string_view value = {}, std::string_view uri = {}) {
  TNode* n = tree.NewNode(kind);
  if (!name.empty()) n->name = tree.Intern(name);
  if (!value.empty()) tree.CopyString(value, n->value);
  if (!uri.empty()) n->uri = tree.InternUri(uri);
  n->parent = parent;
  if (kind == Kind::kAttribute || kind == Kind::kNamespace) {
    TNode** link = &parent->attributes;
    TNode* prev = nullptr;
    while (*link != nullptr) {
      prev = *link;
      link = &(*link)->next;
    }
    n->prev = prev;
    *link = n;
    return n;
  }
  n->prev = parent->last;
  (parent->last != nullptr ? parent->last->next : parent->first) = n;
  parent->last = n;
  return n;
}

}  // namespace tvx::engine::native::testing
