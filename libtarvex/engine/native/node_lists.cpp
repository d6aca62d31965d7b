// Child lists, attribute maps and XPath result lists.
#include <new>

#include "libtarvex/engine/native/dom.h"

namespace tvx::engine::native {

// The walk restarts at the front when the index is nearer to it than to the cursor: from pos 10,
// index 4 restarts (4 < 6), while index 5 steps back five nodes. A walk past the end leaves cur
// null, so the next call starts from the front again.
TNode* Cursor::Seek(TNode* first, int64_t index) noexcept {
  if (cur == nullptr || index < pos - index) {
    cur = first;
    pos = 0;
  }
  while (cur != nullptr && pos < index) {
    cur = cur->next();
    ++pos;
  }
  while (cur != nullptr && pos > index) {
    cur = cur->prev();
    --pos;
  }
  return cur;
}

// Node pointers cached under one revision may be stale under the next, so the cursor goes together
// with the length. A change is reported by one call only, and the caller must drop what it caches
// itself on that call.
bool LiveList::Sync() noexcept {
  const uint64_t now = Owner().doc().Revision();
  if (now == revision_) return false;
  revision_ = now;
  cursor_ = Cursor{};
  length_ = -1;
  return true;
}

// The siblings are counted once per revision; -1 marks a length not yet counted, so that an empty
// list's 0 is kept too.
Status LiveList::LengthFrom(TNode* first, int64_t& length) noexcept {
  if (length_ < 0) {
    int64_t n = 0;
    for (const TNode* c = first; c != nullptr; c = c->next()) ++n;
    length_ = n;
  }
  length = length_;
  return kOk;
}

Status LiveList::ItemFrom(TNode* first, int64_t index, Ref<Node>& item) noexcept {
  // While the length is uncounted, an index past the end passes this test, and Seek's walk ends at
  // null.
  if (index < 0 || (length_ >= 0 && index >= length_)) return kFalse;
  return Owner().tree().Give(cursor_.Seek(first, index), item);
}

// ---- child lists ----

TNode* ChildList::First() {
  TNode* n = Owner().node();
  // An attribute's value is its text child, as in the DOM.
  if (IsAttribute(n)) return Owner().tree().AttributeValueText(n);
  return HasChildList(n) ? n->first() : nullptr;
}

Status ChildList::GetLength(int64_t& length) noexcept {
  Sync();
  try {
    // First is not noexcept, so it is called inside the try; an exception would otherwise end the
    // program.
    return LengthFrom(First(), length);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status ChildList::GetItem(int64_t index, Ref<Node>& item) noexcept {
  item.reset();
  Sync();
  try {
    return ItemFrom(First(), index, item);
  } catch (...) {
    return kOutOfMemory;
  }
}

// ---- attribute maps ----

Status AttributeMap::GetLength(int64_t& length) noexcept {
  // The listing must be dropped here too: this Sync uses up the change, and a later GetItem would
  // see none and read old pointers from items_.
  if (Sync()) listed_ = false;
  return LengthFrom(Owner().node()->attributes(), length);
}

Status AttributeMap::GetItem(int64_t index, Ref<Node>& item) noexcept {
  item.reset();
  if (Sync()) listed_ = false;
  TNode* first = Owner().node()->attributes();
  if (!listed_) {
    try {
      items_.clear();
      for (TNode* a = first; a != nullptr; a = a->next()) items_.push_back(a);
      // Set after the last push_back, so that a listing cut short by an exception is not taken for
      // a full one.
      listed_ = true;
    } catch (...) {
      // Without the listing, walk from the start: slower, but the same item.
      items_.clear();
      TNode* a = first;
      for (int64_t i = 0; a != nullptr && i < index; ++i) a = a->next();
      // A negative index skips the loop and leaves the first attribute in hand, hence the test
      // here.
      return index >= 0 && a != nullptr ? Owner().tree().Give(a, item) : kFalse;
    }
  }
  if (index < 0 || static_cast<uint64_t>(index) >= items_.size()) return kFalse;
  return Owner().tree().Give(items_[static_cast<size_t>(index)], item);
}

// ---- XPath results ----

SnapshotList::SnapshotList(DomTree& tree,
                           std::shared_ptr<const std::vector<TNode*>> nodes) noexcept
    : doc_(&tree.doc()), tree_(&tree), nodes_(std::move(nodes)) {
  // The list holds plain node pointers, which are usable only while the tree is there.
  tree.Pin();
}

SnapshotList::~SnapshotList() {
  // The tree may go with the pin; the reference on the document outlives it.
  tree_->Unpin();
}

Status SnapshotList::GetLength(int64_t& length) noexcept {
  length = static_cast<int64_t>(nodes_->size());
  return kOk;
}

Status SnapshotList::GetItem(int64_t index, Ref<Node>& item) noexcept {
  item.reset();
  if (index < 0 || static_cast<uint64_t>(index) >= nodes_->size()) return kFalse;
  return tree_->Give((*nodes_)[static_cast<size_t>(index)], item);
}

Ref<NodeList> MakeChildList(Ref<Node> parent) {
  return Ref<NodeList>(new ChildList(std::move(parent)), false);
}

Ref<NodeList> MakeAttributeMap(Ref<Node> element) {
  return Ref<NodeList>(new AttributeMap(std::move(element)), false);
}

Ref<NodeList> MakeSnapshotList(DomTree& tree, std::shared_ptr<const std::vector<TNode*>> nodes) {
  return Ref<NodeList>(new SnapshotList(tree, std::move(nodes)), false);
}

}  // namespace tvx::engine::native
