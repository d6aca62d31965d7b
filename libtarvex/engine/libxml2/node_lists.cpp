// Child lists, attribute maps and XPath result lists.
#include <new>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/namespace_attribute.h"

namespace tvx::engine::detail {
namespace {

class CountedList : public NodeList {
 public:
  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override {
    if (--refs_ == 0) delete this;
  }

 private:
  uint32_t refs_ = 1;
};

// A place in a linked list of nodes, kept between calls so that a walk with
// increasing (or decreasing) indexes costs O(1) per item.
struct Cursor {
  xmlNode* cur = nullptr;
  int64_t pos = 0;

  xmlNode* Seek(xmlNode* first, int64_t index) noexcept {
    if (cur == nullptr || index < pos - index) {
      cur = first;
      pos = 0;
    }
    while (cur != nullptr && pos < index) {
      cur = cur->next;
      ++pos;
    }
    while (cur != nullptr && pos > index) {
      cur = cur->prev;
      --pos;
    }
    return cur;
  }
};

// The same for namespace declarations, which are linked one way only.
struct DeclarationCursor {
  xmlNs* cur = nullptr;
  int64_t pos = 0;

  xmlNs* Seek(xmlNs* first, int64_t index) noexcept {
    if (cur == nullptr || index < pos) {
      cur = first;
      pos = 0;
    }
    while (cur != nullptr && pos < index) {
      cur = cur->next;
      ++pos;
    }
    return cur;
  }
};

// Base of the live lists: any change of the tree (the document's revision)
// sends them back to the start.
class LiveList : public CountedList {
 protected:
  explicit LiveList(Ref<Node> owner) noexcept : owner_(std::move(owner)) {}

  xmlNode* Owner() const noexcept { return static_cast<NodeImpl*>(owner_.get())->node(); }
  DocImpl& Doc() const noexcept { return static_cast<NodeImpl*>(owner_.get())->doc(); }
  // True when the tree changed since the last call.
  bool Changed() noexcept {
    const uint64_t now = Doc().Revision();
    if (now == revision_) return false;
    revision_ = now;
    return true;
  }
  Status Give(xmlNode* node, Ref<Node>& item) noexcept {
    if (node == nullptr) return kFalse;
    try {
      item = Doc().Proxy(node);
      return kOk;
    } catch (...) {
      return kOutOfMemory;
    }
  }

  Ref<Node> owner_;

 private:
  uint64_t revision_ = 0;
};

// A node's children.
class ChildList final : public LiveList {
 public:
  explicit ChildList(Ref<Node> owner) noexcept : LiveList(std::move(owner)) {}

  Status GetLength(int64_t& length) noexcept override {
    Sync();
    if (length_ < 0) {
      int64_t n = 0;
      for (xmlNode* c = First(); c != nullptr; c = c->next) ++n;
      length_ = n;
    }
    length = length_;
    return kOk;
  }

  Status GetItem(int64_t index, Ref<Node>& item) noexcept override {
    item.reset();
    Sync();
    if (index < 0 || (length_ >= 0 && index >= length_)) return kFalse;
    return Give(cursor_.Seek(First(), index), item);
  }

 private:
  xmlNode* First() const noexcept {
    xmlNode* n = Owner();
    // An attribute's value is its text child, as in the DOM.
    const bool hasChildren = n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE ||
                             n->type == XML_ATTRIBUTE_NODE;
    return hasChildren ? n->children : nullptr;
  }
  void Sync() noexcept {
    if (!Changed()) return;
    cursor_ = Cursor{};
    length_ = -1;
  }

  Cursor cursor_;
  int64_t length_ = -1;
};

// An element's attribute map, as the DOM has it: the namespace declarations
// first (libxml2 keeps them apart from the attributes and does not record
// how the two were interleaved; the serialization writes them first too, so
// a re-read lists them in the same order), then the attributes in order.
class AttributeMap final : public LiveList {
 public:
  explicit AttributeMap(Ref<Node> owner) noexcept : LiveList(std::move(owner)) {}

  Status GetLength(int64_t& length) noexcept override {
    Sync();
    if (attributes_ < 0) {
      int64_t n = 0;
      for (xmlAttr* a = Owner()->properties; a != nullptr; a = a->next) ++n;
      attributes_ = n;
    }
    length = declarations_ + attributes_;
    return kOk;
  }

  Status GetItem(int64_t index, Ref<Node>& item) noexcept override {
    item.reset();
    Sync();
    if (index < 0) return kFalse;
    if (index < declarations_) {
      xmlNs* ns = declarationCursor_.Seek(Owner()->nsDef, index);
      if (ns == nullptr) return kFalse;
      try {
        item = NamespaceAttribute(owner_, ns);
        return kOk;
      } catch (...) {
        return kOutOfMemory;
      }
    }
    const int64_t at = index - declarations_;
    if (attributes_ >= 0 && at >= attributes_) return kFalse;
    return Give(cursor_.Seek(reinterpret_cast<xmlNode*>(Owner()->properties), at), item);
  }

 private:
  void Sync() noexcept {
    if (!Changed()) return;
    cursor_ = Cursor{};
    declarationCursor_ = DeclarationCursor{};
    attributes_ = -1;
    declarations_ = 0;
    for (xmlNs* ns = Owner()->nsDef; ns != nullptr; ns = ns->next) ++declarations_;
  }

  Cursor cursor_;
  DeclarationCursor declarationCursor_;
  int64_t declarations_ = 0;
  int64_t attributes_ = -1;
};

// A snapshot of nodes. While it lives, the document frees no node (it pins
// the document), so the raw pointers stay valid.
class SnapshotList final : public CountedList {
 public:
  SnapshotList(DocImpl& doc, std::shared_ptr<const std::vector<xmlNode*>> nodes) noexcept
      : doc_(&doc), nodes_(std::move(nodes)) {
    doc.Pin();
  }
  ~SnapshotList() override { static_cast<DocImpl*>(doc_.get())->Unpin(); }

  Status GetLength(int64_t& length) noexcept override {
    length = static_cast<int64_t>(nodes_->size());
    return kOk;
  }

  Status GetItem(int64_t index, Ref<Node>& item) noexcept override {
    item.reset();
    if (index < 0 || static_cast<uint64_t>(index) >= nodes_->size()) return kFalse;
    try {
      item = static_cast<DocImpl*>(doc_.get())->Proxy((*nodes_)[static_cast<size_t>(index)]);
      return kOk;
    } catch (...) {
      return kOutOfMemory;
    }
  }

 private:
  Ref<Document> doc_;
  std::shared_ptr<const std::vector<xmlNode*>> nodes_;
};

}  // namespace

Ref<NodeList> MakeChildList(Ref<Node> parent) {
  return Ref<NodeList>(new ChildList(std::move(parent)), false);
}

Ref<NodeList> MakeAttributeMap(Ref<Node> element) {
  return Ref<NodeList>(new AttributeMap(std::move(element)), false);
}

Ref<NodeList> MakeSnapshotList(DocImpl& doc, std::shared_ptr<const std::vector<xmlNode*>> nodes) {
  return Ref<NodeList>(new SnapshotList(doc, std::move(nodes)), false);
}

}  // namespace tvx::engine::detail
