// DocImpl: the xmlDoc, its proxies and its orphan subtrees.
#include <libxml/tree.h>

#include <new>
#include <utility>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/engine_testing.h"
#include "libtarvex/engine/libxml2/xml_init.h"
#include "libtarvex/engine/libxml2/xml_text.h"

namespace tvx::engine {

// A new DocImpl starts with one reference: Release gives it up when Init fails, and on success the
// Ref takes it over without adding another.
Status Document::Create(Ref<Document>& document) noexcept {
  document.reset();
  EnsureLibxmlInitialized();
  auto* impl = new (std::nothrow) detail::DocImpl();
  if (impl == nullptr) return kOutOfMemory;
  if (!impl->Init()) {
    impl->Release();
    return kOutOfMemory;
  }
  document = Ref<Document>(impl, false);
  return kOk;
}

OrphanStats GetOrphanStats(Document& document) noexcept {
  auto& impl = static_cast<detail::DocImpl&>(document);
  return OrphanStats{impl.LiveOrphans(), impl.FreedOrphans(), impl.LiveProxies()};
}

namespace detail {

// Mends the sibling and parent links only; orphan records, proxy counts and namespaces are the
// caller's work, as in CommitDetach. Attributes are handled apart because their list hangs on the
// owner's properties and has no last pointer to mend.
void UnlinkRaw(xmlNode* node) noexcept {
  if (node->type == XML_ATTRIBUTE_NODE) {
    auto* attr = reinterpret_cast<xmlAttr*>(node);
    xmlNode* owner = attr->parent;
    if (attr->prev != nullptr) {
      attr->prev->next = attr->next;
    } else if (owner != nullptr) {
      owner->properties = attr->next;
    }
    if (attr->next != nullptr) attr->next->prev = attr->prev;
    attr->parent = nullptr;
    attr->next = attr->prev = nullptr;
    return;
  }
  xmlNode* parent = node->parent;
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else if (parent != nullptr) {
    parent->children = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else if (parent != nullptr) {
    parent->last = node->prev;
  }
  node->parent = node->next = node->prev = nullptr;
}

bool DocImpl::Init() noexcept {
  doc_ = xmlNewDoc(BAD_CAST "1.0");
  if (doc_ == nullptr) return false;
  // The document's _private holds the DocImpl and not a proxy, which is why Proxy keeps the
  // document's proxy in docProxy_.
  doc_->_private = this;
  return true;
}

// Orphans go before the documents, since xmlFreeNode looks in the node's document for the
// dictionary that may own its strings. doc_ is null when Init failed.
DocImpl::~DocImpl() {
  // No proxy or list is left (each held a reference), so nothing reaches
  // these nodes any more.
  orphans_.Drain([](xmlNode* root) { xmlFreeNode(root); });
  for (xmlNs* ns : keptNamespaces_) xmlFreeNs(ns);
  for (xmlDoc* old : retired_) xmlFreeDoc(old);
  if (doc_ != nullptr) xmlFreeDoc(doc_);
}

xmlNode* DocImpl::TopOf(xmlNode* node) const noexcept {
  xmlNode* n = node;
  while (n->parent != nullptr) n = n->parent;
  return n;
}

// Walks the subtree without recursion, attributes and their text included, and stops once atMost
// proxies are found. CommitDetach passes the highest number that can be there, so with a bound of
// 3 the walk ends at the third proxy and leaves the rest of a large subtree unvisited; a bound of
// 0 needs no walk.
uint64_t DocImpl::CountProxiesInside(xmlNode* root, uint64_t atMost) const noexcept {
  uint64_t count = 0;
  if (atMost == 0) return 0;
  // An attribute and its text children.
  auto attribute = [&](const xmlNode* a) {
    if (a->_private != nullptr) ++count;
    for (const xmlNode* t = a->children; t != nullptr; t = t->next) {
      if (t->_private != nullptr) ++count;
    }
    return count >= atMost;
  };
  if (root->type == XML_ATTRIBUTE_NODE) {
    attribute(root);
    return count;
  }
  xmlNode* cur = root;
  for (;;) {
    if (cur->_private != nullptr && ++count >= atMost) return count;
    // Only elements are entered: the child of an entity reference is the entity's declaration,
    // whose parent links do not lead back to root.
    if (cur->type == XML_ELEMENT_NODE) {
      for (xmlAttr* a = cur->properties; a != nullptr; a = a->next) {
        if (attribute(reinterpret_cast<const xmlNode*>(a))) return count;
      }
      if (cur->children != nullptr) {
        cur = cur->children;
        continue;
      }
    }
    while (cur != root && cur->next == nullptr) cur = cur->parent;
    if (cur == root) return count;
    cur = cur->next;
  }
}

xmlNs* DocImpl::KeepNamespace(const xmlNs* ns) {
  for (xmlNs* kept : keptNamespaces_) {
    if (xmlStrEqual(kept->href, ns->href) && xmlStrEqual(kept->prefix, ns->prefix)) return kept;
  }
  // Room is made first, so that push_back cannot throw and lose the new declaration.
  keptNamespaces_.reserve(keptNamespaces_.size() + 1);
  xmlNs* copy = NewDeclaration(ns->href, ns->prefix);
  if (copy == nullptr) throw std::bad_alloc();
  keptNamespaces_.push_back(copy);
  return copy;
}

NodeImpl* DocImpl::NewProxy(xmlNode* node) {
  void* block = proxyPool_.Allocate();
  if (block == nullptr) throw std::bad_alloc();
  return new (block) NodeImpl(node);
}

// Returns the node's existing proxy or makes one. A new proxy takes a reference on the document,
// which ProxyGone gives back, and is counted in the orphan's record when the node's top is not a
// document. The calls that may throw come before the counts and pointers change; a failure can
// still leave a record without proxies, which HandOut clears through DropIfUnreferenced.
Ref<Node> DocImpl::Proxy(xmlNode* node) {
  if (node->type == XML_DOCUMENT_NODE) {
    const bool current = node == reinterpret_cast<xmlNode*>(doc_);
    if (current && docProxy_ != nullptr) return Ref<Node>(docProxy_);
    NodeImpl* proxy = NewProxy(node);
    if (current) docProxy_ = proxy;
    AddRef();
    ++liveProxies_;
    return Ref<Node>(proxy, false);
  }
  if (node->_private != nullptr) return Ref<Node>(static_cast<NodeImpl*>(node->_private));
  xmlNode* top = TopOf(node);
  OrphanRecord* record = nullptr;
  if (top->type != XML_DOCUMENT_NODE) record = orphans_.Insert(top).first;
  NodeImpl* proxy = NewProxy(node);
  node->_private = proxy;
  AddRef();
  ++liveProxies_;
  if (record != nullptr) {
    ++record->proxies;
    ++orphanProxies_;
  }
  return Ref<Node>(proxy, false);
}

// Undoes what Proxy counted. The node's _private is cleared before AddToRecord, which may free the
// whole subtree with the node in it. Release comes last, since it can destroy this object and its
// pool.
void DocImpl::ProxyGone(NodeImpl* proxy) noexcept {
  xmlNode* node = proxy->node();
  if (node->type == XML_DOCUMENT_NODE) {
    if (docProxy_ == proxy) docProxy_ = nullptr;
  } else {
    node->_private = nullptr;
    xmlNode* top = TopOf(node);
    if (top->type != XML_DOCUMENT_NODE) AddToRecord(top, -1);
  }
  proxy->~NodeImpl();
  proxyPool_.Free(proxy);
  --liveProxies_;
  Release();
}

// When a decrease brings the count to zero, no proxy is left in the subtree and it is freed or
// queued, so callers must not touch top after a negative delta.
void DocImpl::AddToRecord(xmlNode* top, int64_t delta) noexcept {
  OrphanRecord* record = orphans_.Find(top);
  if (record == nullptr) return;
  record->proxies += delta;
  orphanProxies_ += delta;
  if (record->proxies == 0 && delta < 0) FreeOrQueue(top, *record);
}

void DocImpl::FreeOrQueue(xmlNode* root, OrphanRecord& record) noexcept {
  if (pins_ > 0) {
    // A pinned list may still hand this subtree out; decide when it goes.
    // If the queue cannot grow, the subtree simply lives until the document.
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

void DocImpl::FreeSubtree(xmlNode* root) noexcept {
  xmlFreeNode(root);  // frees attributes (xmlFreeProp) as well
  ++freedOrphans_;
  Touch();
}

void DocImpl::Unpin() noexcept {
  if (--pins_ != 0 || pendingFrees_.empty()) return;
  // Each queued root is looked up again by address before it is touched, as it may have been
  // attached or queued twice since. A subtree that has a proxy again loses its mark and is freed
  // later, when that proxy goes.
  std::vector<xmlNode*> queue;
  queue.swap(pendingFrees_);
  for (xmlNode* root : queue) {
    OrphanRecord* record = orphans_.Find(root);
    if (record == nullptr || !record->pending) continue;
    if (record->proxies != 0) {
      record->pending = false;
      continue;
    }
    orphans_.EraseRecord(record);
    FreeSubtree(root);
  }
}

void DocImpl::AdoptOrphan(xmlNode* root) { orphans_.Insert(root); }

void DocImpl::DropIfUnreferenced(xmlNode* root) noexcept {
  OrphanRecord* record = orphans_.Find(root);
  if (record != nullptr && record->proxies == 0) FreeOrQueue(root, *record);
}

void DocImpl::Detach(xmlNode* node) {
  DetachPlan plan(*this);
  PrepareDetach(node, plan);
  CommitDetach(plan);
}

// A plan that was prepared but not committed takes back the record it added; CommitDetach clears
// node_, which turns this off.
DocImpl::DetachPlan::~DetachPlan() {
  if (node_ != nullptr && newRecord_) doc_.orphans_.Erase(node_);
}

// Does the work of a detach that may throw, ahead of the noexcept CommitDetach. node_ is set last,
// so a plan that failed halfway, or one for a node without a parent, stays empty and its commit
// does nothing.
void DocImpl::PrepareDetach(xmlNode* node, DetachPlan& plan) {
  if (node->parent == nullptr) return;  // already an orphan root
  if (node->type == XML_ATTRIBUTE_NODE && node->ns != nullptr &&
      !xmlStrEqual(node->ns->prefix, BAD_CAST "xml")) {
    // The attribute's declaration belongs to the tree it is leaving, so it gets one that the
    // DocImpl owns until its destructor.
    plan.keptNs_ = KeepNamespace(node->ns);
  }
  if (node->type == XML_ELEMENT_NODE) {
    // Names may be bound by declarations of the old ancestors; the subtree
    // gets its own so that it keeps its meaning wherever it goes.
    plan.local_.Prepare(node);
  }
  const auto [record, added] = orphans_.Insert(node);
  plan.record_ = record;
  plan.recordStamp_ = orphans_.Changes();
  plan.newRecord_ = added;
  plan.node_ = node;
}

// Moves the subtree's proxy count from the old top's record, if there is one, to its own. Top and
// bound are taken while the node is still linked. With 5 live proxies, 2 of them in orphans, a
// node in an attached tree can hold at most 3, which limits the count.
void DocImpl::CommitDetach(DetachPlan& plan) noexcept {
  xmlNode* node = std::exchange(plan.node_, nullptr);
  if (node == nullptr) return;
  xmlNode* top = TopOf(node);
  OrphanRecord* from = nullptr;
  uint64_t bound = liveProxies_ - orphanProxies_;  // proxies in attached trees
  if (top->type != XML_DOCUMENT_NODE) {
    if (OrphanRecord* record = orphans_.Find(top); record != nullptr) {
      from = record;
      bound = from->proxies;
    }
  }
  if (plan.keptNs_ != nullptr) node->ns = plan.keptNs_;
  const uint64_t inside = CountProxiesInside(node, bound);
  UnlinkRaw(node);
  plan.local_.Apply(node);
  // Insertions or removals since PrepareDetach may have moved the record; the stamp tells whether
  // the kept pointer still holds or the record must be looked up.
  OrphanRecord& mine =
      plan.recordStamp_ == orphans_.Changes() ? *plan.record_ : *orphans_.Find(node);
  mine.proxies = inside;
  mine.pending = false;
  orphanProxies_ += inside;
  Touch();
  // The rest of the old orphan may have lost its last proxies: with 2 counted and both inside the
  // node, its record falls to 0 and the rest is freed or queued.
  if (from != nullptr) {
    from->proxies -= inside;
    orphanProxies_ -= inside;
    if (from->proxies == 0) FreeOrQueue(top, *from);
  }
}

// Links an orphan root under parent, ahead of `before` (which must be a child of parent) or as the
// last child when that is null. The orphan's record is erased; its proxies are added to the new
// top's record if that is an orphan too, and otherwise leave orphanProxies_ altogether.
void DocImpl::Attach(xmlNode* node, xmlNode* parent, xmlNode* before) noexcept {
  uint64_t count = 0;
  if (OrphanRecord* record = orphans_.Find(node); record != nullptr) {
    count = record->proxies;
    orphanProxies_ -= count;
    orphans_.EraseRecord(record);
  }
  node->parent = parent;
  if (before != nullptr) {
    node->next = before;
    node->prev = before->prev;
    if (before->prev != nullptr) {
      before->prev->next = node;
    } else {
      parent->children = node;
    }
    before->prev = node;
  } else {
    node->next = nullptr;
    node->prev = parent->last;
    if (parent->last != nullptr) {
      parent->last->next = node;
    } else {
      parent->children = node;
    }
    parent->last = node;
  }
  Touch();
  xmlNode* top = TopOf(parent);
  if (top->type != XML_DOCUMENT_NODE && count != 0) AddToRecord(top, static_cast<int64_t>(count));
}

// ---- node factories ----

namespace {

// Hands a new detached node out as an orphan with its proxy.
Status HandOut(DocImpl& doc, xmlNode* made, Ref<Node>& node) noexcept {
  if (made == nullptr) return kOutOfMemory;
  try {
    // Without a record the node is freed directly; once it has one, DropIfUnreferenced must do it,
    // so that the record goes too.
    doc.AdoptOrphan(made);
  } catch (...) {
    xmlFreeNode(made);
    return kOutOfMemory;
  }
  try {
    node = doc.Proxy(made);
  } catch (...) {
    doc.DropIfUnreferenced(made);
    return kOutOfMemory;
  }
  return kOk;
}

}  // namespace

Status DocImpl::CreateProcessingInstruction(const char16_t* target, const char16_t* data,
                                            Ref<Node>& node) noexcept {
  node.reset();
  if (target == nullptr) return kInvalidArg;
  try {
    const std::string name = ToUtf8(target);
    const std::string text = ToUtf8(data);
    if (!IsNCName(name) || !text::IsAcceptableNewProcessingInstruction(name, text)) return kInvalidArg;
    return HandOut(*this, xmlNewDocPI(doc_, X(name), X(text)), node);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::CreateElement(const char16_t* name, Ref<Node>& node) noexcept {
  return CreateNode(kElementNode, name, nullptr, node);
}

Status DocImpl::CreateNode(int32_t type, const char16_t* name, const char16_t* nsUri,
                           Ref<Node>& node) noexcept {
  node.reset();
  if (type != kElementNode || name == nullptr) return kInvalidArg;
  try {
    const std::string qname = ToUtf8(name);
    const std::string uri = ToUtf8(nsUri);
    if (!IsQName(qname) || !IsXmlChars(uri) || !IsNamespaceName(X(uri))) return kInvalidArg;
    std::string prefix, local;
    SplitQName(qname, prefix, local);
    if (!text::IsAcceptableNewElementNamespace(qname, prefix, uri)) return kInvalidArg;
    const bool xmlPrefix = prefix == "xml";
    xmlNode* element = xmlNewDocNode(doc_, nullptr, X(local), nullptr);
    if (element == nullptr) return kOutOfMemory;
    if (!uri.empty()) {
      // The xml prefix is not declared on the element: xmlSearchNs gives the declaration that
      // libxml2 keeps on the document. Another declaration is linked to the element, so freeing
      // the element frees both.
      xmlNs* ns = xmlPrefix ? xmlSearchNs(doc_, element, BAD_CAST "xml")
                            : xmlNewNs(element, X(uri), prefix.empty() ? nullptr : X(prefix));
      if (ns == nullptr) {
        xmlFreeNode(element);
        return kOutOfMemory;
      }
      element->ns = ns;
    }
    return HandOut(*this, element, node);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::CreateTextNode(const char16_t* data, Ref<Node>& node) noexcept {
  node.reset();
  try {
    const std::string text = ToUtf8(data);
    if (!IsXmlChars(text)) return kInvalidArg;
    return HandOut(*this, xmlNewDocText(doc_, X(text)), node);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::CreateCDATASection(const char16_t* data, Ref<Node>& node) noexcept {
  node.reset();
  try {
    const std::string text = ToUtf8(data);
    if (!IsXmlChars(text)) return kInvalidArg;
    // A "]]>" inside is written as two sections by the serializer.
    return HandOut(*this, xmlNewCDataBlock(doc_, X(text), static_cast<int>(text.size())), node);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::GetDocumentNode(Ref<Node>& node) noexcept {
  try {
    node = Proxy(reinterpret_cast<xmlNode*>(doc_));
    return kOk;
  } catch (...) {
    node.reset();
    return kOutOfMemory;
  }
}

Status DocImpl::SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept {
  return Select(reinterpret_cast<xmlNode*>(doc_), xpath, result);
}

}  // namespace detail
}  // namespace tvx::engine
