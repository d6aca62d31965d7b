// Namespace bookkeeping over libxml2's model, where each element and
// attribute points at the declaration (xmlNs) that binds its prefix. The
// engine keeps every such pointer aimed at a declaration on the node itself
// or on an ancestor that no nearer declaration of the prefix shadows, so that
// the serialization says what the tree says.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <unordered_map>
#include <vector>

namespace tvx::engine::detail {

// True when a name in the scope that a declaration of `prefix` (null: the
// default namespace) on `element` would have (the element, its attributes
// and descendants, less the subtrees that declare the prefix again) is
// written with that prefix (for the default: an unprefixed element name).
// With `uri`, only names whose namespace is not `uri` count.
bool PrefixUsedInScope(const xmlNode* element, const xmlChar* prefix,
                       const xmlChar* uri = nullptr) noexcept;

// A new declaration outside any element, or null when memory runs out
// (xmlNewNs does not check its string copies).
xmlNs* NewDeclaration(const xmlChar* href, const xmlChar* prefix) noexcept;

// Whether `uri` may be bound to `prefix` (null: the default namespace) by
// a declaration: a prefix needs a non-empty URI, and the reserved "xml" and
// "xmlns" prefixes and URIs keep their fixed bindings.
bool IsAcceptableBinding(const xmlChar* prefix, const xmlChar* uri) noexcept;
// A namespace name a load accepts: empty, or a URI reference (libxml2 refuses
// a document that declares anything else).
bool IsNamespaceName(const xmlChar* uri) noexcept;

// Copies of the declarations outside a subtree that names inside it use, so
// that the subtree can leave its ancestors and keep its meaning. Prepare
// allocates everything and changes nothing; Apply cannot fail.
class LocalNamespaces {
 public:
  LocalNamespaces() = default;
  LocalNamespaces(const LocalNamespaces&) = delete;
  LocalNamespaces& operator=(const LocalNamespaces&) = delete;
  ~LocalNamespaces() {
    if (copies_) FreeUnusedCopies();
  }

  // Throws std::bad_alloc. An element without element children that names
  // no namespace itself nor in its attributes (the usual leaf) needs none:
  // that is told here, without a call.
  void Prepare(const xmlNode* root) {
    if (!IsLeafWithoutNamespaces(root)) PrepareSubtree(root);
  }
  // Declares the copies that names below `root` still use on `root` and
  // points those names at them.
  void Apply(xmlNode* root) noexcept {
    if (copies_ && !copies_->empty()) ApplyCopies(root);
  }

 private:
  static bool IsLeafWithoutNamespaces(const xmlNode* e) noexcept {
    if (e->ns != nullptr) return false;
    for (const xmlNode* c = e->children; c != nullptr; c = c->next)
      if (c->type == XML_ELEMENT_NODE) return false;
    for (const xmlAttr* a = e->properties; a != nullptr; a = a->next)
      if (a->ns != nullptr) return false;
    return true;
  }
  void PrepareSubtree(const xmlNode* root);
  void ApplyCopies(xmlNode* root) noexcept;
  void FreeUnusedCopies() noexcept;
  struct Copy {
    xmlNs* ns = nullptr;
    bool used = false;
  };
  std::optional<std::unordered_map<const xmlNs*, Copy>> copies_;  // made by the first copy
};

// For the serialization, undone when this object goes: an unprefixed
// element in no namespace inside the scope of a non-empty default
// declaration gets a temporary xmlns="" (as the DOM serializer writes it),
// and a declared URI with '&' is written with "&amp;" (libxml2 writes URIs
// as they are, and a bare '&' would not read back). Throws std::bad_alloc
// (with everything undone).
class DeclarationsAsWritten {
 public:
  explicit DeclarationsAsWritten(xmlDoc* doc);
  DeclarationsAsWritten(const DeclarationsAsWritten&) = delete;
  DeclarationsAsWritten& operator=(const DeclarationsAsWritten&) = delete;
  ~DeclarationsAsWritten();

 private:
  void Undo() noexcept;
  void EscapeUris(xmlNode* element);
  std::vector<xmlNode*> elements_;  // each has a temporary first nsDef
  std::vector<std::pair<xmlNs*, const xmlChar*>> uris_;  // escaped, with the URI they replace
};

// Whether DeclarationsAsWritten changes something on this element's own
// declarations: a non-empty default namespace or a URI with '&'.
bool DeclarationsNeedAdjusting(const xmlNode* element) noexcept;

}  // namespace tvx::engine::detail
