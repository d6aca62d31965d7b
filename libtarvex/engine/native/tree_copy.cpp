#include "libtarvex/engine/native/tree_copy.h"

#include "libtarvex/engine/native/tree_edit.h"

namespace tvx::engine::native {

TNode* NewDeclaration(Tree& tree, std::string_view prefix, std::string_view uri) noexcept {
  // A declaration is named by the prefix it declares; its value is its URI.
  const Name* name = tree.Intern(prefix.empty() ? std::string_view("", 0) : prefix);
  const Str interned = tree.InternUri(uri);
  Str value;  // the URI as a value, with its length
  if (name == nullptr || interned.data == nullptr || !tree.CopyString(uri, value)) return nullptr;
  TNode* declaration = tree.NewNode(Kind::kNamespace);
  if (declaration == nullptr) return nullptr;
  declaration->set_name(name);
  declaration->set_uri(interned);
  declaration->set_value(value);
  return declaration;
}

// ---- OuterDeclarations ----

bool OuterDeclarations::Make(const TNode* root) noexcept {
  Tree& tree = *tree_;
  try {
    std::vector<Binding> bindings;
    OuterBindings(root, bindings);
    if (bindings.empty()) return true;
    made_.reserve(bindings.size());
    // Last used first: the order in which the libxml2 engine declares them
    // (its hash table's order, for a few declarations).
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
      const Binding& b = *it;
      TNode* declaration = NewDeclaration(tree, b.prefix, b.uri.view());
      if (declaration == nullptr) break;
      made_.push_back(declaration);
    }
    if (made_.size() == bindings.size()) return true;
  } catch (...) {
  }
  Free();
  return false;
}

void OuterDeclarations::Link(TNode* root) noexcept {
  // Only those that names below root still use: a part of the subtree may
  // have left it since Prepare.
  static constexpr std::string_view kNone;
  for (TNode* declaration : made_) {
    if (PrefixUsedInScope(root, DeclaredPrefix(declaration), &kNone)) {
      LinkAttribute(root, declaration);
    } else {
      tree_->FreeNode(declaration);
    }
  }
  made_.clear();
}

void OuterDeclarations::Free() noexcept {
  for (TNode* declaration : made_) tree_->FreeNode(declaration);
  made_.clear();
}

// ---- copies ----

namespace {

// One node without its children, attributes or links.
TNode* CopyOne(Tree& tree, const TNode* source) noexcept {
  TNode* copy = tree.NewNode(source->kind);
  if (copy == nullptr) return nullptr;
  copy->set_name(source->name());
  copy->set_uri(source->uri());
  // A value in the loaded text or the string store lives as long as the
  // tree and is shared; a node's own block is copied into one of its own.
  if ((source->flags & kOwnsValue) == 0) {
    copy->set_value(source->value());
  } else if (!tree.SetOwnedValue(copy, source->value().view())) {
    tree.FreeNode(copy);
    return nullptr;
  }
  return copy;
}

bool IsXmlPrefixDeclaration(const TNode* n) noexcept {
  return n->kind == Kind::kNamespace && DeclaredPrefix(n) == kXmlPrefix;
}

// An element with its declarations and attributes, or another node alone.
TNode* CopyWithAttributes(Tree& tree, const TNode* source) noexcept {
  TNode* copy = CopyOne(tree, source);
  if (copy == nullptr || !IsElement(source)) return copy;
  TNode* tail = nullptr;
  for (const TNode* a = source->attributes(); a != nullptr; a = a->next()) {
    if (IsXmlPrefixDeclaration(a)) continue;
    TNode* attribute = CopyOne(tree, a);
    if (attribute == nullptr) {
      tree.FreeSubtree(copy);
      return nullptr;
    }
    // In source order, which has the declarations first.
    LinkAttributeAfter(copy, attribute, tail);
    tail = attribute;
  }
  return copy;
}

}  // namespace

TNode* CopySubtree(Tree& tree, const TNode* source, bool deep) noexcept {
  TNode* root = CopyWithAttributes(tree, source);
  if (root == nullptr || !IsElement(source)) return root;
  if (deep) {
    TNode* parentCopy = root;
    const TNode* cur = source->first();
    while (cur != nullptr) {
      TNode* copy = CopyWithAttributes(tree, cur);
      if (copy == nullptr) {
        tree.FreeSubtree(root);
        return nullptr;
      }
      LinkChild(parentCopy, copy, nullptr);
      if (IsElement(cur) && cur->first() != nullptr) {
        parentCopy = copy;
        cur = cur->first();
        continue;
      }
      while (cur != source && cur->next() == nullptr) {
        cur = cur->parent();
        parentCopy = parentCopy->parent();
      }
      cur = cur == source ? nullptr : cur->next();
    }
  }
  std::vector<Binding> bindings;
  try {
    OuterBindings(source, bindings, deep);
  } catch (...) {
    tree.FreeSubtree(root);
    return nullptr;
  }
  for (const Binding& b : bindings) {
    TNode* declaration = NewDeclaration(tree, b.prefix, b.uri.view());
    if (declaration == nullptr) {
      tree.FreeSubtree(root);
      return nullptr;
    }
    LinkAttribute(root, declaration);
  }
  return root;
}

}  // namespace tvx::engine::native
