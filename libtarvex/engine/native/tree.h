// The native engine's document tree. Nodes come from one pool per document
// and go back to it when freed; names are interned per document, so they
// compare by pointer; strings are UTF-8 and, after a load, point into the
// loaded text where they can (the tree owns that text).
//
// This header is the contract between the parser, the DOM layer, XPath and
// the serializer: add to it, but change a field's meaning only together
// with every user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libtarvex/engine/native/tree_region.h"

namespace tvx::engine::native {

// A UTF-8 string held by the tree: a slice of the loaded text, of the tree's
// string store, or a block of the tree's own for an edited value
// (kOwnsValue). Not terminated.
struct Str {
  const char* data = nullptr;
  uint32_t size = 0;

  std::string_view view() const noexcept { return {data != nullptr ? data : "", size}; }
  bool empty() const noexcept { return size == 0; }
};

// One per distinct qualified name of a document.
struct Name {
  Str qname;   // "p:local" or "local"
  Str prefix;  // empty when none
  Str local;
};

// The declaration in scope on every element without being written,
// "xmlns:xml", and the URI it binds: in the region, for every tree's nodes
// to name. Only once a tree was made.
const Name* XmlDeclarationName() noexcept;
Str XmlNamespaceUri() noexcept;

enum class Kind : uint8_t {
  kElement = 1,
  kAttribute = 2,
  kText = 3,
  kCData = 4,
  kEntityReference = 5,  // an external entity left unread: a name, no children, no value
  kProcessingInstruction = 7,
  kComment = 8,
  kDocument = 9,
  // A namespace declaration: to callers an attribute node named "xmlns" or
  // "xmlns:p" whose value is the URI. name->local is the prefix declared
  // (empty for the default namespace), uri the URI ("" undeclares).
  kNamespace = 18,
};

// Node flags.
inline constexpr uint8_t kOwnsValue = 1;  // value.data is a heap block of this node
inline constexpr uint8_t kDetached = 2;   // root of a subtree outside the document

// A node's links, name and strings are read and written through its
// accessors only. They are kept as 32-bit references into the region every
// tree's nodes and strings live in (tree_region.h): a node and the nodes,
// names and strings it is given must lie there (a node itself may lie
// elsewhere, as the namespace nodes of an XPath evaluation do).
class TNode {
 public:
  Kind kind = Kind::kText;
  uint8_t flags = 0;
  uint16_t spare = 0;

  // Ascending in document order among the nodes of a load (attributes and
  // declarations after their element, before its children); 0 for nodes
  // made or moved by edits, whose order is found by walking.
  uint32_t order() const noexcept { return order_; }
  void set_order(uint32_t order) noexcept { order_ = order; }

  // Siblings; in an element's attribute list for attributes.
  TNode* next() const noexcept { return FromRef<TNode>(next_); }
  void set_next(TNode* n) noexcept { next_ = ToRef(n); }
  TNode* prev() const noexcept { return FromRef<TNode>(prev_); }
  void set_prev(TNode* n) noexcept { prev_ = ToRef(n); }
  // The DOM layer's object for this node, null when none.
  void* proxy() const noexcept {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(proxyLow_) |
                                   static_cast<uintptr_t>(proxyHigh_) << 32);
  }
  void set_proxy(void* proxy) noexcept {
    const auto bits = reinterpret_cast<uintptr_t>(proxy);
    proxyLow_ = static_cast<uint32_t>(bits);
    proxyHigh_ = static_cast<uint32_t>(bits >> 32);
  }
  // The element or document that holds this node. Attributes and namespace
  // declarations give their element (callers see no parent for them).
  TNode* parent() const noexcept { return FromRef<TNode>(parent_); }
  void set_parent(TNode* n) noexcept { parent_ = ToRef(n); }
  // Children (element, document); an attribute's value text node.
  TNode* first() const noexcept { return FromRef<TNode>(first_); }
  void set_first(TNode* n) noexcept { first_ = ToRef(n); }
  TNode* last() const noexcept { return FromRef<TNode>(last_); }
  void set_last(TNode* n) noexcept { last_ = ToRef(n); }
  // Element: its namespace declarations, then its attributes, in order.
  TNode* attributes() const noexcept { return FromRef<TNode>(attributes_); }
  void set_attributes(TNode* n) noexcept { attributes_ = ToRef(n); }
  // Element, attribute, processing-instruction target, entity reference,
  // namespace declaration.
  const Name* name() const noexcept { return FromRef<const Name>(name_); }
  void set_name(const Name* name) noexcept { name_ = ToRef(name); }
  // Element or attribute namespace URI (empty: none); declaration: its URI.
  Str uri() const noexcept { return Str{FromOffset(uriOffset_), uriSize_}; }
  void set_uri(Str uri) noexcept {
    uriOffset_ = ToOffset(uri.data, uri.size);
    uriSize_ = uri.size;
  }
  // Text, CDATA, comment, processing-instruction data, attribute value. A
  // processing instruction without data ("<?p?>") has data null; one with
  // empty data ("<?p ?>") an empty value with data set, as libxml2 writes
  // them apart.
  Str value() const noexcept { return Str{FromOffset(valueOffset_), valueSize_}; }
  void set_value(Str value) noexcept {
    valueOffset_ = ToOffset(value.data, value.size);
    valueSize_ = value.size;
  }

 private:
  uint32_t order_ = 0;
  // The links a walk reads come first.
  TreeRef next_ = 0;
  TreeRef parent_ = 0;
  TreeRef first_ = 0;
  TreeRef prev_ = 0;
  TreeRef last_ = 0;
  TreeRef attributes_ = 0;
  TreeRef name_ = 0;
  uint32_t uriOffset_ = 0;
  uint32_t uriSize_ = 0;
  uint32_t valueOffset_ = 0;
  uint32_t valueSize_ = 0;
  // In two halves, so that a node needs no 8-byte alignment.
  uint32_t proxyLow_ = 0;
  uint32_t proxyHigh_ = 0;
};

// ---- node kinds as the DOM sees them ----

inline bool IsElement(const TNode* n) noexcept { return n->kind == Kind::kElement; }
inline bool IsDocument(const TNode* n) noexcept { return n->kind == Kind::kDocument; }
// Attributes and namespace declarations: both are attribute nodes to callers.
inline bool IsAttribute(const TNode* n) noexcept {
  return n->kind == Kind::kAttribute || n->kind == Kind::kNamespace;
}
inline bool HasChildList(const TNode* n) noexcept { return IsElement(n) || IsDocument(n); }

}  // namespace tvx::engine::native
