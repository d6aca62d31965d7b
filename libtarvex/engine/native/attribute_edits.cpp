// NodeImpl::SetAttribute and RemoveAttribute: attributes, and namespace
// declarations named "xmlns" or "xmlns:p".
#include <string>

#include "libtarvex/engine/edit_text.h"
#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/edit_support.h"
#include "libtarvex/engine/native/names.h"
#include "libtarvex/engine/native/tree_edit.h"
#include "platform/utf.h"

namespace tvx::engine::native {
namespace {

TNode* FindAttribute(const TNode* element, std::string_view prefix, std::string_view local) {
  for (TNode* a = element->attributes(); a != nullptr; a = a->next()) {
    if (a->kind == Kind::kAttribute && a->name()->prefix.view() == prefix &&
        a->name()->local.view() == local) {
      return a;
    }
  }
  return nullptr;
}

// SetAttribute of "xmlns" or "xmlns:p": adds the declaration when the element
// has none for that prefix. Changing an existing binding, binding the default
// namespace away from the element's own, or a new binding that would take
// over names in its scope bound elsewhere would change the meaning of names
// already bound, so it is refused.
Status DeclareNamespace(Tree& store, TNode* element, std::string_view prefix, std::string_view uri) {
  if (!IsAcceptableBinding(prefix, uri)) return kInvalidArg;
  if (const TNode* existing = OwnDeclaration(element, prefix)) {
    return existing->uri().view() == uri ? kOk : kFail;
  }
  if (prefix.empty()) {
    const bool ownDefault = element->name()->prefix.empty();
    if ((ownDefault ? element->uri().view() : std::string_view()) != uri) return kFail;
  } else if (PrefixUsedInScope(element, prefix, &uri)) {
    return kFail;
  }
  TNode* made = NewDeclaration(store, prefix, uri);
  if (made == nullptr) return kOutOfMemory;
  LinkAttribute(element, made);
  return kOk;
}

// RemoveAttribute of "xmlns" or "xmlns:p": a declaration that no name in its
// scope is written with goes; one that names use stays (kFail).
Status RemoveDeclaration(DomTree& tree, TNode* element, std::string_view prefix) {
  TNode* declaration = OwnDeclaration(element, prefix);
  if (declaration == nullptr) return kOk;
  if (PrefixUsedInScope(element, prefix)) return kFail;
  Drop(tree, declaration);
  return kOk;
}

}  // namespace

Status NodeImpl::SetAttribute(const char16_t* name, const char16_t* value) noexcept {
  if (!IsElement(node_)) return kNoInterface;
  if (name == nullptr) return kInvalidArg;
  try {
    const std::string qname = text::ToUtf8(name);
    const std::string text = text::ToUtf8(value);
    if (!IsQName(qname) || !text::IsXmlChars(text)) return kInvalidArg;
    const QNameParts parts = SplitQName(qname);
    DomTree& t = tree();
    if (qname == "xmlns" || parts.prefix == "xmlns") {
      const Status s = DeclareNamespace(t.store(), node_, parts.prefix.empty() ? "" : parts.local, text);
      if (!Failed(s)) doc().Touch();
      return s;
    }
    if (TNode* existing = FindAttribute(node_, parts.prefix, parts.local)) {
      const Status s = SetAttributeValue(t, existing, text);
      doc().Touch();
      return s;
    }
    std::string_view uri;
    if (!parts.prefix.empty()) {
      if (!BindingInScope(node_, parts.prefix, uri)) return kInvalidArg;  // undeclared prefix
      for (const TNode* a = node_->attributes(); a != nullptr; a = a->next()) {
        if (a->kind == Kind::kAttribute && !a->uri().empty() && a->name()->local.view() == parts.local &&
            a->uri().view() == uri) {
          return kFail;  // same expanded name under another prefix
        }
      }
    }
    Tree& store = t.store();
    const Str interned = store.InternUri(uri);
    if (interned.data == nullptr) return kOutOfMemory;
    TNode* made = NewLeaf(store, Kind::kAttribute, qname, text);
    if (made == nullptr) return kOutOfMemory;
    made->set_uri(interned);
    LinkAttribute(node_, made);
    doc().Touch();
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::RemoveAttribute(const char16_t* name) noexcept {
  if (!IsElement(node_)) return kNoInterface;
  if (name == nullptr) return kInvalidArg;
  try {
    const std::string qname = text::ToUtf8(name);
    if (platform::HasUnpairedSurrogate(name)) return kInvalidArg;  // no such name can be held
    const QNameParts parts = SplitQName(qname);
    DomTree& t = tree();
    if (qname == "xmlns" || parts.prefix == "xmlns") {
      return RemoveDeclaration(t, node_, parts.prefix.empty() ? "" : parts.local);
    }
    TNode* attribute = FindAttribute(node_, parts.prefix, parts.local);
    if (attribute == nullptr) return kOk;
    Drop(t, attribute);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
