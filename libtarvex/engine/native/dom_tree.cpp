// DomTree: the proxies, orphan subtrees and pins of one tree.
#include <new>
#include <utility>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/dom_read_ahead.h"

namespace tvx::engine::native {

// Climbs the parent links, so the cost grows with depth. A node without a parent is its own top.
// Callers test the result with IsDocument to tell an attached node from one in a detached subtree.
TNode* TopOf(TNode* node) noexcept {
  TNode* n = node;
  while (n->parent() != nullptr) n = n->parent();
  return n;
}

// A node has at most one proxy: a known one is returned, otherwise one is built in a pool block.
// The counters and the document reference change only after every step that reports failure by
// throwing here, so a failed call leaves them as they were.
Ref<Node> DomTree::Proxy(TNode* node) {
  if (void* known = node->proxy()) return Ref<Node>(static_cast<NodeImpl*>(known));
  // Every detached subtree has a record: with none, the node is in the
  // document and the walk up is not needed.
  OrphanRecord* record = nullptr;
  if (orphans_.Size() != 0) {
    TNode* top = TopOf(node);
    if (!IsDocument(top)) record = orphans_.Insert(top).first;
  }
  void* block = doc_.ProxyPool().Allocate();
  if (block == nullptr) throw std::bad_alloc();
  if (!node->add_proxy(block)) {
    doc_.ProxyPool().Free(block);
    throw std::bad_alloc();
  }
  auto* proxy = new (block) NodeImpl(node, *this);
  doc_.AddRef();
  ++proxies_;
  if (record != nullptr) {
    ++record->proxies;
    ++orphanProxies_;
  }
  return Ref<Node>(proxy, false);
}

// Returns the listing's own vector, valid until a later call refills it, or null when a child is
// neither an element nor skipped. The listing is reused only for the same parent at the same
// document revision. A hit with `keep` false still answers from it, but makes the following call
// walk again.
const std::vector<TNode*>* DomTree::ChildElements(TNode* parent, bool keep) {
  const uint64_t now = doc_.Revision();
  Listing& l = listing_;
  if (l.parent != parent || l.revision != now) {
    l.parent = nullptr;  // none kept until this one is complete
    l.nodes.clear();
    l.elementsOnly = true;
    ReadAhead ahead;
    for (TNode* c = parent->first(); c != nullptr; c = c->next()) {
      ahead.At(c);
      if (IsSkippedByElementWalks(c)) continue;
      if (!IsElement(c)) {
        l.elementsOnly = false;
        l.nodes.clear();
        break;
      }
      l.nodes.push_back(c);
    }
    l.revision = now;
  }
  // Kept for the next call only: later listings walk again.
  l.parent = keep ? parent : nullptr;
  return l.elementsOnly ? &l.nodes : nullptr;
}

// Undoes what Proxy counted. The node is read before the destructor runs, and is not touched after
// AddToRecord, which may free its whole subtree.
void DomTree::ProxyGone(NodeImpl* proxy) noexcept {
  TNode* node = proxy->node();
  node->clear_proxy();
  --proxies_;
  proxy->~NodeImpl();
  // Held in a local because the tree, and doc_ with it, may be gone before the final Release.
  DocImpl& doc = doc_;
  doc.ProxyPool().Free(proxy);
  if (orphans_.Size() != 0) {
    TNode* top = TopOf(node);
    if (!IsDocument(top)) AddToRecord(top, -1);
  }
  if (!Reached()) doc.TreeUnreached(this);  // may delete this tree
  doc.Release();
}

void DomTree::AddToRecord(TNode* top, int64_t delta) noexcept {
  OrphanRecord* record = orphans_.Find(top);
  if (record == nullptr) return;
  record->proxies += delta;
  orphanProxies_ += delta;
  // Only a decrease to zero frees: Attach passes a positive count, ProxyGone passes -1.
  if (record->proxies == 0 && delta < 0) FreeOrQueue(top, *record);
}

// Walks the subtree in document order without recursion and stops once `atMost` proxies are found.
// With a bound of 2 and both proxies near the start, the rest of a large subtree is never visited.
// The bound must be a true upper limit, or the count comes out short.
uint64_t DomTree::CountProxiesInside(TNode* root, uint64_t atMost) const noexcept {
  uint64_t count = 0;
  if (atMost == 0) return 0;
  // An attribute (or declaration) and its value text.
  auto attribute = [&](const TNode* a) {
    if (a->has_proxy()) ++count;
    for (const TNode* t = a->first(); t != nullptr; t = t->next()) {
      if (t->has_proxy()) ++count;
    }
    return count >= atMost;
  };
  if (IsAttribute(root)) {
    attribute(root);
    return count;
  }
  TNode* cur = root;
  for (;;) {
    if (cur->has_proxy() && ++count >= atMost) return count;
    if (HasChildList(cur)) {
      for (const TNode* a = cur->attributes(); a != nullptr; a = a->next()) {
        if (attribute(a)) return count;
      }
      if (cur->first() != nullptr) {
        cur = cur->first();
        continue;
      }
    }
    while (cur != root && cur->next() == nullptr) cur = cur->parent();
    // Back at the root, by climbing or because it is a leaf, the walk ends before following the
    // root's own siblings.
    if (cur == root) return count;
    cur = cur->next();
  }
}

// Expects a record with no proxies. `record` must not be used afterwards, since it may have been
// erased.
void DomTree::FreeOrQueue(TNode* root, OrphanRecord& record) noexcept {
  if (pins_ > 0) {
    // A pinned list may still hand this subtree out; decide when it goes.
    // If the queue cannot grow, the subtree simply lives until the tree.
    record.pending = true;
    try {
      pendingFrees_.push_back(root);
    } catch (...) {
    }
    return;
  }
  orphans_.EraseRecord(&record);
  FreeSubtree(root);
}

void DomTree::FreeSubtree(TNode* root) noexcept {
  store_->FreeSubtree(root);
  ++freedOrphans_;
  doc_.Touch();  // a freed node's place may come back for another
}

void DomTree::Unpin() noexcept {
  if (--pins_ == 0 && !pendingFrees_.empty()) {
    std::vector<TNode*> queue;
    queue.swap(pendingFrees_);
    for (TNode* root : queue) {
      OrphanRecord* record = orphans_.Find(root);
      // A root attached since it was queued has no record, and one queued twice lost it on the
      // first pass. Detaching again clears `pending`, so an old queue entry cannot free that
      // subtree.
      if (record == nullptr || !record->pending) continue;
      if (record->proxies != 0) {
        record->pending = false;
        continue;
      }
      orphans_.EraseRecord(record);
      FreeSubtree(root);
    }
  }
  if (!Reached()) doc_.TreeUnreached(this);  // may delete this tree
}

void DomTree::AdoptOrphan(TNode* root) {
  root->flags |= kDetached;
  orphans_.Insert(root);
}

// Detaching does not free a subtree that holds no proxies; this call does, or queues it while pins
// are held.
void DomTree::DropIfUnreferenced(TNode* root) noexcept {
  OrphanRecord* record = orphans_.Find(root);
  if (record != nullptr && record->proxies == 0) FreeOrQueue(root, *record);
}

void DomTree::Detach(TNode* node) {
  DetachPlan plan(*this);
  PrepareDetach(node, plan);
  CommitDetach(plan);
}

// Withdraws the record of a plan never committed. CommitDetach clears node_, and a record that
// existed before the plan is left alone.
DomTree::DetachPlan::~DetachPlan() {
  if (node_ != nullptr && newRecord_) tree_.orphans_.Erase(node_);
}

// Does the insertion, which may need memory, before any link changes, so that CommitDetach can be
// noexcept. For a node without a parent the plan stays empty and committing it does nothing.
void DomTree::PrepareDetach(TNode* node, DetachPlan& plan) {
  if (node->parent() == nullptr) return;  // already an orphan root
  const auto [record, added] = orphans_.Insert(node);
  plan.record_ = record;
  plan.recordStamp_ = orphans_.Changes();
  plan.newRecord_ = added;
  plan.node_ = node;
}

void DomTree::CommitDetach(DetachPlan& plan) noexcept {
  TNode* node = std::exchange(plan.node_, nullptr);
  if (node == nullptr) return;
  // The old top must be found while the parent link still exists.
  TNode* top = TopOf(node);
  OrphanRecord* from = nullptr;
  // With 10 proxies, 3 of them in orphans, at most 7 can be inside. If 2 are, orphanProxies_
  // becomes 5. When the node leaves another orphan instead, the 2 move between records and the
  // total stays 3.
  uint64_t bound = proxies_ - orphanProxies_;  // proxies in the attached tree
  if (!IsDocument(top)) {
    if (OrphanRecord* record = orphans_.Find(top); record != nullptr) {
      from = record;
      bound = from->proxies;
    }
  }
  const uint64_t inside = CountProxiesInside(node, bound);
  UnlinkRaw(node);
  node->flags |= kDetached;
  // The record pointer from the plan is used only if the table has not changed since; otherwise
  // the record is looked up again.
  OrphanRecord& mine =
      plan.recordStamp_ == orphans_.Changes() ? *plan.record_ : *orphans_.Find(node);
  mine.proxies = inside;
  mine.pending = false;
  orphanProxies_ += inside;
  doc_.Touch();
  if (from != nullptr) {
    from->proxies -= inside;
    orphanProxies_ -= inside;
    if (from->proxies == 0) FreeOrQueue(top, *from);
  }
}

// Expects a node already unlinked. Its proxies leave the orphan total, and return to it only if
// the new parent is itself in an orphan: 3 proxies attached to the document lower the total by 3,
// attached to an orphan they leave it unchanged.
void DomTree::Attach(TNode* node, TNode* parent, TNode* before) noexcept {
  uint64_t count = 0;
  if (OrphanRecord* record = orphans_.Find(node); record != nullptr) {
    count = record->proxies;
    orphanProxies_ -= count;
    orphans_.EraseRecord(record);
  }
  node->flags &= static_cast<uint8_t>(~kDetached);
  node->set_parent(parent);
  if (IsAttribute(node)) {
    // The attribute list has no tail pointer: appending walks it.
    TNode* prev = nullptr;
    for (TNode* at = parent->attributes(); at != nullptr && at != before; at = at->next()) prev = at;
    LinkAttributeAfter(parent, node, prev);
  } else {
    LinkChild(parent, node, before);
  }
  doc_.Touch();
  TNode* top = TopOf(parent);
  if (!IsDocument(top) && count != 0) AddToRecord(top, static_cast<int64_t>(count));
}

// Makes the value's text node on first request; later calls return the same one. An empty value
// gets no node, so the result may be null.
TNode* DomTree::AttributeValueText(TNode* attribute) {
  if (attribute->first() != nullptr || attribute->kind != Kind::kAttribute ||
      attribute->value().empty()) {
    return attribute->first();
  }
  TNode* text = store_->NewNode(Kind::kText);
  if (text == nullptr) throw std::bad_alloc();
  if ((attribute->flags & kOwnsValue) != 0) {
    // The attribute's block goes with its next value; the text keeps its own.
    if (!store_->SetOwnedValue(text, attribute->value().view())) {
      store_->FreeNode(text);
      throw std::bad_alloc();
    }
  } else {
    text->set_value(attribute->value());
  }
  text->set_parent(attribute);
  if (!attribute->set_value_text(text)) {
    store_->FreeNode(text);
    throw std::bad_alloc();
  }
  return text;
}

}  // namespace tvx::engine::native
