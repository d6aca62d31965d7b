// The native engine's document tree. Nodes come from one pool per document
// and go back to it when freed; names are interned per document, so they
// compare by pointer; strings are UTF-8 and held by the tree (a load copies
// them out of the text it parses, which the tree does not keep).
//
// This header is the contract between the parser, the DOM layer, XPath and
// the serializer: add to it, but change a field's meaning only together
// with every user.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "libtarvex/engine/native/node_side_table.h"
#include "libtarvex/engine/native/tree_region.h"

namespace tvx::engine::native {

// A UTF-8 string held by the tree: in the tree's string store, or a block of
// the tree's own for an edited value (kOwnsValue). Not terminated.
struct Str {
  const char* data = nullptr;
  uint32_t size = 0;

  std::string_view view() const noexcept { return {data != nullptr ? data : "", size}; }
  bool empty() const noexcept { return size == 0; }
};

// A node's value is kept as one reference to its length, which comes just
// before its bytes (Tree::CopyString and Tree::SetOwnedValue write it): one
// byte for a size below 255, else 255 and the size in four bytes.
namespace stored_length {

inline constexpr unsigned char kLong = 255;

constexpr size_t HeaderBytes(size_t size) noexcept { return size < kLong ? 1 : 5; }

inline void Write(char* at, size_t size) noexcept {
  if (size < kLong) {
    at[0] = static_cast<char>(size);
    return;
  }
  at[0] = static_cast<char>(kLong);
  const auto wide = static_cast<uint32_t>(size);
  std::memcpy(at + 1, &wide, sizeof wide);
}

// The string whose length is written at `at`.
inline Str Read(const char* at) noexcept {
  const auto size = static_cast<unsigned char>(at[0]);
  if (size < kLong) return Str{at + 1, size};
  uint32_t wide;
  std::memcpy(&wide, at + 1, sizeof wide);
  return Str{at + 5, wide};
}

}  // namespace stored_length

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
// The record of the empty URI (its qname empty, its data not null).
const Name* EmptyUriRecord() noexcept;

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
inline constexpr uint8_t kOwnsValue = 1;   // value.data is a block of the tree's for this node
inline constexpr uint8_t kDetached = 2;    // root of a subtree outside the document
inline constexpr uint8_t kLoadOrdered = 4; // made by a load and not moved since: order() tells its place
inline constexpr uint8_t kHasProxy = 8;    // the tree's side table holds the node's proxy
inline constexpr uint8_t kHasValueText = 16;  // an attribute whose value text the side table holds

// How each kind of node is laid out (TNode): what every node has (kHeadBytes),
// then a tail of 32-bit words holding the fields of its kind.
namespace node_shape {

inline constexpr size_t kHeadBytes = 16;  // kind, flags, spare, links
// What a kind's tail holds.
inline constexpr uint8_t kValued = 1;          // value
inline constexpr uint8_t kNamed = 2;           // name
inline constexpr uint8_t kNamespaced = 4;      // uri
inline constexpr uint8_t kChildren = 8;        // first, attributes
// An attribute's value text, made on first use and seldom: in the tree's
// side table (kHasValueText), no word of the tail.
inline constexpr uint8_t kValueChildren = 16;
// No prev link: an attribute list is short, and the node before an
// attribute is found by walking it from the element's first attribute;
// the link word holds the URI instead.
inline constexpr uint8_t kNoPrev = 32;
// Where in the tail, in words. A value (one word: a reference to its
// stored length) and an element's first child share the first word; the
// name follows in every kind that has one, then an element's attributes.
inline constexpr size_t kValueAt = 0;
inline constexpr size_t kValueWords = 1;
inline constexpr size_t kFirstAt = 0;
inline constexpr size_t kNameAt = 1;
inline constexpr size_t kAttributesAt = 2;
inline constexpr size_t kUriAt = 3;
inline constexpr size_t kUriWords = 1;
inline constexpr size_t kTailWords = 4;

constexpr uint8_t FieldsOf(Kind kind) noexcept {
  switch (kind) {
    case Kind::kElement:
    case Kind::kDocument: return kNamed | kNamespaced | kChildren;
    case Kind::kAttribute:
    case Kind::kNamespace: return kValued | kNamed | kNamespaced | kValueChildren | kNoPrev;
    case Kind::kProcessingInstruction:
    case Kind::kEntityReference: return kValued | kNamed;
    default: return kValued;
  }
}

constexpr size_t Max(size_t a, size_t b) noexcept { return a > b ? a : b; }

// The words of the tail: up to the last field the kind has.
constexpr size_t BytesOf(Kind kind) noexcept {
  const uint8_t fields = FieldsOf(kind);
  size_t words = 0;
  if ((fields & kValued) != 0) words = Max(words, kValueAt + kValueWords);
  if ((fields & kChildren) != 0) words = Max(words, Max(kFirstAt, kAttributesAt) + 1);
  if ((fields & kNamed) != 0) words = Max(words, kNameAt + 1);
  if ((fields & kNamespaced) != 0 && (fields & kNoPrev) == 0) words = Max(words, kUriAt + kUriWords);
  return kHeadBytes + sizeof(uint32_t) * words;
}

// By kind, so that an accessor reads its node's shape with one load.
inline constexpr size_t kKinds = 19;  // Kind values are below
// Nodes of the same size share a free list: sizeClass numbers the sizes,
// smallest first.
inline constexpr int kSizeClasses = 4;
struct Table {
  uint8_t fields[kKinds];
  uint8_t bytes[kKinds];
  uint8_t sizeClass[kKinds];
  int classes;  // sizes in use
};
constexpr Table MakeTable() noexcept {
  Table t{};
  for (size_t k = 0; k < kKinds; ++k) {
    t.fields[k] = FieldsOf(static_cast<Kind>(k));
    t.bytes[k] = static_cast<uint8_t>(BytesOf(static_cast<Kind>(k)));
  }
  for (size_t k = 0; k < kKinds; ++k) {
    size_t smaller = 0;  // distinct sizes below this one
    for (size_t size = node_shape::kHeadBytes; size < t.bytes[k]; size += sizeof(uint32_t)) {
      for (size_t other = 0; other < kKinds; ++other) {
        if (t.bytes[other] == size) {
          ++smaller;
          break;
        }
      }
    }
    t.sizeClass[k] = static_cast<uint8_t>(smaller);
    if (static_cast<int>(smaller) + 1 > t.classes) t.classes = static_cast<int>(smaller) + 1;
  }
  return t;
}
inline constexpr Table kTable = MakeTable();
static_assert(kTable.classes <= kSizeClasses);
static_assert(kHeadBytes % sizeof(uint32_t) == 0);  // references count in 4-byte units

}  // namespace node_shape

// A node's links, name and strings are read and written through its
// accessors only. They are kept as 32-bit references into the region every
// tree's nodes and strings live in (tree_region.h): a node and the nodes,
// names and strings it is given must lie there (a node itself may lie
// elsewhere, as the namespace nodes of an XPath evaluation do).
//
// A node takes the bytes its kind needs (SizeOf): what every node has, then
// a tail of 32-bit words whose meaning depends on the kind. A field its kind
// lacks reads as none (null, an empty Str with data null) and takes none.
// Nodes are made by the tree (zero bytes, then the kind) or value-initialized.
class TNode {
 public:
  Kind kind;
  uint8_t flags;
  // A tree's node with a proxy (kHasProxy): the proxy's slot. XPath's own
  // namespace nodes keep their place among the element's here.
  uint16_t spare;

  // The bytes a node of `kind` takes.
  static constexpr size_t SizeOf(Kind kind) noexcept { return node_shape::kTable.bytes[static_cast<uint8_t>(kind)]; }

  // Ascending in document order among the nodes of a load (attributes and
  // declarations after their element, before its children); 0 for nodes
  // made or moved by edits, whose order is found by walking. A load makes
  // its nodes in document order, one after the other in storage, so the
  // place of a node in the region tells its order: set_order only says
  // whether it still holds (not 0) or no longer does (0).
  uint32_t order() const noexcept {
    if ((flags & kLoadOrdered) == 0) return 0;
    const auto at = static_cast<size_t>(reinterpret_cast<const char*>(this) - region::start);
    return region::SegmentOf(this).orderBase + static_cast<uint32_t>(at % region::kSegment / region::kUnit) + 1;
  }
  void set_order(uint32_t order) noexcept {
    flags = order != 0 ? static_cast<uint8_t>(flags | kLoadOrdered) : static_cast<uint8_t>(flags & ~kLoadOrdered);
  }

  // Siblings; in an element's attribute list for attributes. prev() of a
  // first child is null: its link (prev_link) names the last child, so
  // that a child list keeps its last child without a field of its own.
  // Attributes and declarations have no link (kNoPrev): their prev() walks
  // the element's attribute list.
  TNode* next() const noexcept { return FromRef<TNode>(next_); }
  void set_next(TNode* n) noexcept { next_ = ToRef(n); }
  TNode* prev() const noexcept {
    if ((Layout() & node_shape::kNoPrev) != 0) return PrevInAttributes();
    TNode* p = FromRef<TNode>(link_);
    return p != nullptr && p->next_ != 0 ? p : nullptr;  // the last child: none
  }
  // The link itself, for the code that links nodes (tree_edit.h): in a
  // child list the first child's names the last one. set_prev sets it; for
  // a node without one (kNoPrev) it does nothing.
  TNode* prev_link() const noexcept {
    assert((Layout() & node_shape::kNoPrev) == 0);
    return FromRef<TNode>(link_);
  }
  void set_prev(TNode* n) noexcept {
    if ((Layout() & node_shape::kNoPrev) == 0) link_ = ToRef(n);
  }
  // set_prev of a node known to have the link (no attribute).
  void set_prev_link(TNode* n) noexcept {
    assert((Layout() & node_shape::kNoPrev) == 0);
    link_ = ToRef(n);
  }
  // The DOM layer's object for this node, null when none: in a slot of the
  // tree's side tables (ProxySlots) for the node's segment, the slot's
  // number in `spare`, looked up only for a node whose flag says it has one.
  bool has_proxy() const noexcept { return (flags & kHasProxy) != 0; }
  void* proxy() const noexcept {
    if (!has_proxy()) return nullptr;
    const region::SegmentInfo& segment = region::SegmentOf(this);
    return ProxiesOf(segment).At(segment.proxyBlock, spare);
  }
  // False (the node unchanged) when memory is short for a first proxy of
  // this node; null forgets it. For nodes of a tree only.
  bool set_proxy(void* proxy) noexcept {
    if (proxy == nullptr) {
      if (has_proxy()) clear_proxy();
      return true;
    }
    if (!has_proxy()) return add_proxy(proxy);
    const region::SegmentInfo& segment = region::SegmentOf(this);
    ProxiesOf(segment).Replace(segment.proxyBlock, spare, proxy);
    return true;
  }
  // set_proxy of a node known to have none.
  bool add_proxy(void* proxy) noexcept {
    assert(!has_proxy() && proxy != nullptr);
    region::SegmentInfo& segment = region::SegmentOf(this);
    const int32_t slot = ProxiesOf(segment).Add(segment.proxyBlock, proxy);
    if (slot < 0) return false;
    spare = static_cast<uint16_t>(slot);
    flags |= kHasProxy;
    return true;
  }
  // set_proxy(nullptr) of a node known to have one.
  void clear_proxy() noexcept {
    assert(has_proxy());
    const region::SegmentInfo& segment = region::SegmentOf(this);
    ProxiesOf(segment).Remove(segment.proxyBlock, spare);
    flags = static_cast<uint8_t>(flags & ~kHasProxy);
  }
  // The element or document that holds this node. Attributes and namespace
  // declarations give their element (callers see no parent for them).
  TNode* parent() const noexcept { return FromRef<TNode>(parent_); }
  void set_parent(TNode* n) noexcept { parent_ = ToRef(n); }
  // Children (element, document); an attribute's value text node.
  TNode* first() const noexcept {
    const uint8_t layout = Layout();
    if ((layout & node_shape::kChildren) != 0) return FromRef<TNode>(tail_[node_shape::kFirstAt]);
    return (flags & kHasValueText) != 0 ? ValueText() : nullptr;
  }
  // The same for a node known to have a child list (element, document),
  // without looking at its kind: for the links code.
  TNode* first_child() const noexcept {
    assert((Layout() & node_shape::kChildren) != 0);
    return FromRef<TNode>(tail_[node_shape::kFirstAt]);
  }
  void set_first_child(TNode* n) noexcept {
    assert((Layout() & node_shape::kChildren) != 0);
    tail_[node_shape::kFirstAt] = ToRef(n);
  }
  // For an attribute, only to null or to a node after the first value text
  // was set (set_value_text), which cannot fail.
  void set_first(TNode* n) noexcept {
    const uint8_t layout = Layout();
    if ((layout & node_shape::kChildren) != 0) {
      tail_[node_shape::kFirstAt] = ToRef(n);
    } else if ((layout & node_shape::kValueChildren) != 0) {
      assert(n == nullptr || (flags & kHasValueText) != 0);
      [[maybe_unused]] const bool set = set_value_text(n);
      assert(set);
    } else {
      assert(n == nullptr);
    }
  }
  // An attribute's first value text node; false (the node unchanged) when
  // memory is short for the first one. For attributes of a tree only.
  bool set_value_text(TNode* n) noexcept {
    return n == nullptr && (flags & kHasValueText) == 0 ? true : SetValueText(n);
  }
  // The last child: the first child's link in a child list; an attribute's
  // few value children are walked.
  TNode* last() const noexcept {
    if ((Layout() & node_shape::kChildren) != 0) {
      const TNode* first = FromRef<TNode>(tail_[node_shape::kFirstAt]);
      return first != nullptr ? first->prev_link() : nullptr;
    }
    TNode* n = first();
    while (n != nullptr && n->next_ != 0) n = n->next();
    return n;
  }
  // Element: its namespace declarations, then its attributes, in order.
  TNode* attributes() const noexcept {
    return (Layout() & node_shape::kChildren) != 0 ? FromRef<TNode>(tail_[node_shape::kAttributesAt]) : nullptr;
  }
  void set_attributes(TNode* n) noexcept {
    if ((Layout() & node_shape::kChildren) != 0) {
      tail_[node_shape::kAttributesAt] = ToRef(n);
    } else {
      assert(n == nullptr);
    }
  }
  // Element, attribute, processing-instruction target, entity reference,
  // namespace declaration.
  const Name* name() const noexcept {
    return (Layout() & node_shape::kNamed) != 0 ? FromRef<const Name>(tail_[node_shape::kNameAt]) : nullptr;
  }
  void set_name(const Name* name) noexcept {
    if ((Layout() & node_shape::kNamed) != 0) {
      tail_[node_shape::kNameAt] = ToRef(name);
    } else {
      assert(name == nullptr);
    }
  }
  // Element or attribute namespace URI (empty: none); declaration: its URI.
  // Kept as a reference to the URI's record, whose bytes follow it: a URI
  // set here is one the tree interned (Tree::InternUri), XmlNamespaceUri(),
  // another node's uri(), empty, or none (data null).
  // Attributes and declarations keep it in the link word (kNoPrev).
  Str uri() const noexcept {
    const uint8_t layout = Layout();
    if ((layout & node_shape::kNamespaced) == 0) return Str{};
    const Name* record = FromRef<const Name>((layout & node_shape::kNoPrev) != 0 ? link_ : tail_[node_shape::kUriAt]);
    return record != nullptr ? record->qname : Str{};
  }
  void set_uri(Str uri) noexcept {
    const uint8_t layout = Layout();
    if ((layout & node_shape::kNamespaced) == 0) {
      assert(uri.data == nullptr);
      return;
    }
    const Name* record = nullptr;
    if (uri.data != nullptr) {
      record = uri.size == 0 ? EmptyUriRecord() : reinterpret_cast<const Name*>(uri.data - sizeof(Name));
      assert(uri.size == 0 || (record->qname.data == uri.data && record->qname.size == uri.size));
    }
    ((layout & node_shape::kNoPrev) != 0 ? link_ : tail_[node_shape::kUriAt]) = ToRef(record);
  }
  // Text, CDATA, comment, processing-instruction data, attribute value. A
  // processing instruction without data ("<?p?>") has data null; one with
  // empty data ("<?p ?>") an empty value with data set, as libxml2 writes
  // them apart. A value set here that is not empty is one the tree stored
  // with its length (Tree::CopyString, Tree::SetOwnedValue) or another
  // node's value().
  Str value() const noexcept {
    if ((Layout() & node_shape::kValued) == 0) return Str{};
    const uint32_t at = tail_[node_shape::kValueAt];
    if (at <= region::kEmpty) [[unlikely]] return Str{FromOffset(at), 0};
    return stored_length::Read(region::start + at);
  }
  void set_value(Str value) noexcept {
    if ((Layout() & node_shape::kValued) == 0) {
      assert(value.data == nullptr);
      return;
    }
    if (value.size == 0) [[unlikely]] {
      tail_[node_shape::kValueAt] = ToOffset(value.data, 0);
      return;
    }
    assert(InRegion(value.data) && stored_length::Read(value.data - stored_length::HeaderBytes(value.size)).data ==
                                       value.data &&
           stored_length::Read(value.data - stored_length::HeaderBytes(value.size)).size == value.size);
    tail_[node_shape::kValueAt] =
        static_cast<uint32_t>(value.data - region::start) - static_cast<uint32_t>(stored_length::HeaderBytes(value.size));
  }

 private:
  static uint8_t Layout(Kind kind) noexcept { return node_shape::kTable.fields[static_cast<uint8_t>(kind)]; }
  uint8_t Layout() const noexcept { return Layout(kind); }
  // The node before this one in its element's attribute list, null for
  // the first or without an element.
  TNode* PrevInAttributes() const noexcept {
    const TNode* element = parent();
    if (element == nullptr) return nullptr;
    TNode* a = element->attributes();
    if (a == this) return nullptr;
    while (a != nullptr && a->next() != this) a = a->next();
    return a;
  }
  // The side table's value text of an attribute with kHasValueText, and
  // set_value_text's work (tree_store.cpp): out of line, seldom needed.
  TNode* ValueText() const noexcept;
  bool SetValueText(TNode* n) noexcept;
  NodeSideTables& SideTables() const noexcept {
    return *static_cast<NodeSideTables*>(region::SegmentOf(this).owner);
  }
  static ProxySlots& ProxiesOf(const region::SegmentInfo& segment) noexcept {
    return static_cast<NodeSideTables*>(segment.owner)->proxies;
  }

  // The links a walk reads come first.
  TreeRef next_;
  TreeRef parent_;
  TreeRef link_;  // prev link; the URI of a node without one (kNoPrev)
  uint32_t tail_[node_shape::kTailWords];
};
static_assert(sizeof(TNode) == node_shape::kHeadBytes + sizeof(uint32_t) * node_shape::kTailWords);
// A proxy's slot fits `spare`, the smallest node being all head.
static_assert(ProxySlots::kMostNodesInSegment == region::kSegment / node_shape::kHeadBytes);
static_assert(ProxySlots::kMostNodesInSegment <= uint32_t{UINT16_MAX} + 1);

// ---- node kinds as the DOM sees them ----

inline bool IsElement(const TNode* n) noexcept { return n->kind == Kind::kElement; }
inline bool IsDocument(const TNode* n) noexcept { return n->kind == Kind::kDocument; }
// Attributes and namespace declarations: both are attribute nodes to callers.
inline bool IsAttribute(const TNode* n) noexcept {
  return n->kind == Kind::kAttribute || n->kind == Kind::kNamespace;
}
inline bool HasChildList(const TNode* n) noexcept { return IsElement(n) || IsDocument(n); }

}  // namespace tvx::engine::native
