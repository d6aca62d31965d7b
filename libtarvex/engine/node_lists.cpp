// Child lists, attribute maps and XPath result lists.
#include <new>

#include "libtarvex/engine/engine_impl.h"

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

// A live list over a node's children or an element's attributes. It keeps
// its place between calls, so a walk with increasing (or decreasing) indexes
// costs O(1) per item; any change of the tree (the document's revision)
// sends it back to the start.
class LinkedList final : public CountedList {
 public:
  LinkedList(Ref<Node> owner, bool attributes) noexcept
      : owner_(std::move(owner)), attributes_(attributes) {}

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
    if (cur_ == nullptr || index < pos_ - index) {
      cur_ = First();
      pos_ = 0;
    }
    while (cur_ != nullptr && pos_ < index) {
      cur_ = cur_->next;
      ++pos_;
    }
    while (cur_ != nullptr && pos_ > index) {
      cur_ = cur_->prev;
      --pos_;
    }
    if (cur_ == nullptr) return kFalse;
    try {
      item = Doc().Proxy(cur_);
      return kOk;
    } catch (...) {
      return kOutOfMemory;
    }
  }

 private:
  xmlNode* Owner() const noexcept { return static_cast<NodeImpl*>(owner_.get())->node(); }
  DocImpl& Doc() const noexcept { return static_cast<NodeImpl*>(owner_.get())->doc(); }

  xmlNode* First() const noexcept {
    xmlNode* n = Owner();
    if (attributes_) return reinterpret_cast<xmlNode*>(n->properties);
    const bool hasChildren = n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE;
    return hasChildren ? n->children : nullptr;
  }

  void Sync() noexcept {
    const uint64_t now = Doc().Revision();
    if (now == revision_) return;
    revision_ = now;
    cur_ = nullptr;
    pos_ = 0;
    length_ = -1;
  }

  Ref<Node> owner_;
  bool attributes_;
  uint64_t revision_ = 0;
  xmlNode* cur_ = nullptr;
  int64_t pos_ = 0;
  int64_t length_ = -1;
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
  return Ref<NodeList>(new LinkedList(std::move(parent), false), false);
}

Ref<NodeList> MakeAttributeMap(Ref<Node> element) {
  return Ref<NodeList>(new LinkedList(std::move(element), true), false);
}

Ref<NodeList> MakeSnapshotList(DocImpl& doc, std::shared_ptr<const std::vector<xmlNode*>> nodes) {
  return Ref<NodeList>(new SnapshotList(doc, std::move(nodes)), false);
}

}  // namespace tvx::engine::detail
