// Internals of the libxml2-backed engine. Only engine sources include this.
//
// Proxies: each xmlNode that a reference touches has one NodeImpl, found
// through the node's `_private` field (the document node's proxy is kept by
// the DocImpl, whose own pointer sits in xmlDoc::_private). Every proxy and
// every list holds one reference on its DocImpl, so the xmlDoc lives while
// anything reaches it.
//
// Orphans: a subtree detached from the document (removed, replaced, dropped
// by PutText, a removed attribute, a new or cloned node) has a record with
// the number of live proxies inside it. Creating or releasing a proxy walks
// up to its subtree's root to adjust that number; at zero the subtree is
// freed at once, or, while an XPath result list pins raw node pointers,
// queued until the last pin goes.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libtarvex/engine/block_pool.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/libxml2/namespaces.h"
#include "libtarvex/engine/libxml2/orphan_table.h"

namespace tvx::engine::detail {

class DocImpl;

class NodeImpl final : public Node {
 public:
  explicit NodeImpl(xmlNode* node) noexcept : node_(node) {}

  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override;
  void* AllocateNear() noexcept override;
  void FreeNear(void* block) noexcept override;

  Status GetNodeName(std::u16string& name) noexcept override;
  Status GetNodeType(int32_t& type) noexcept override;
  Status GetNodeValue(std::u16string& value, bool& isNull) noexcept override;
  Status GetText(std::u16string& text) noexcept override;
  Status PutText(const char16_t* text) noexcept override;

  Status GetParentNode(Ref<Node>& parent) noexcept override;
  Status GetFirstChild(Ref<Node>& child) noexcept override;
  Status GetNextSibling(Ref<Node>& sibling) noexcept override;
  Status GetChildNodes(Ref<NodeList>& children) noexcept override;
  Status GetNextElementSibling(Ref<Node>& sibling) noexcept override;
  Status GetChildElements(std::vector<Ref<Node>>* elements, uint64_t limit,
                          uint64_t& count) noexcept override;
  Status GetAttributes(Ref<NamedNodeMap>& attributes) noexcept override;
  Status GetOwnerDocument(Ref<Document>& document) noexcept override;

  Status AppendChild(Node* newChild, Ref<Node>& appended) noexcept override;
  Status RemoveChild(Node* child, Ref<Node>& removed) noexcept override;
  Status RemoveFromParent() noexcept override;
  Status ReplaceChild(Node* newChild, Node* oldChild, Ref<Node>& removed) noexcept override;
  Status CloneNode(bool deep, Ref<Node>& copy) noexcept override;

  Status AppendElement(const char16_t* qname, const char16_t* nsUri,
                       const NamespaceBinding* declarations, size_t count,
                       Ref<Node>& element) noexcept override;

  Status QueryElement() noexcept override;
  Status SetAttribute(const char16_t* name, const char16_t* value) noexcept override;
  Status RemoveAttribute(const char16_t* name) noexcept override;

  Status QueryAttribute() noexcept override;
  Status PutValue(const char16_t* value) noexcept override;

  Status SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept override;
  int32_t ElementLevel() noexcept override;

  xmlNode* node() const noexcept { return node_; }
  DocImpl& doc() const noexcept;

 private:
  xmlNode* node_;
  uint32_t refs_ = 1;
};

// The engine node behind a Node given by a caller, or null for a foreign one.
xmlNode* RawNode(Node* node) noexcept;

// Takes a node out of its parent's list (children, or properties for an
// attribute) without any of libxml2's side effects (no merging, no freeing).
void UnlinkRaw(xmlNode* node) noexcept;

struct OrphanRecord {
  uint64_t proxies = 0;  // live proxies inside the subtree
  bool pending = false;  // queued for freeing once the pins are gone
};
using OrphanTable = RecentFirstMap<xmlNode, OrphanRecord>;

struct XPathCache;

class DocImpl final : public Document {
 public:
  DocImpl() noexcept = default;
  ~DocImpl() override;
  bool Init() noexcept;  // makes the empty xmlDoc

  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override {
    if (--refs_ == 0) delete this;
  }

  Status LoadXML(const char16_t* text, bool& ok) noexcept override;
  Status LoadUtf8(const char* bytes, uint64_t size, bool& ok) noexcept override;
  Status Load(const char16_t* path, bool& ok) noexcept override;
  Status LoadBytes(const char* bytes, uint64_t size, bool& ok) noexcept override;
  void SetKeepBlanks(bool keep) noexcept override { keepBlanks_ = keep; }
  const ParseError& GetParseError() const noexcept override { return parseError_; }
  bool RootEndPosition(int32_t& line, int32_t& column) const noexcept override {
    line = rootEndLine_;
    column = rootEndColumn_;
    return line != 0;
  }

  Status Save(const char16_t* path, bool noOverwrite) noexcept override;
  Status Serialize(SerializedText& text) noexcept override;
  using Document::Serialize;
  Status SerializeWith(const SaveOptions& options, SerializedText& text) noexcept override;
  Status SaveWith(const SaveOptions& options, const char16_t* path,
                  bool noOverwrite) noexcept override;
  const std::u16string& SerializeFailure() const noexcept override { return serializeFailure_; }
  Status SetProperty(const char16_t* name, const char16_t* value) noexcept override;

  Status CreateProcessingInstruction(const char16_t* target, const char16_t* data,
                                     Ref<Node>& node) noexcept override;
  Status CreateElement(const char16_t* name, Ref<Node>& node) noexcept override;
  Status CreateNode(int32_t type, const char16_t* name, const char16_t* nsUri,
                    Ref<Node>& node) noexcept override;
  Status CreateTextNode(const char16_t* data, Ref<Node>& node) noexcept override;
  Status CreateCDATASection(const char16_t* data, Ref<Node>& node) noexcept override;

  Status GetDocumentNode(Ref<Node>& node) noexcept override;
  Status SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept override;
  uint64_t Revision() const noexcept override { return revision_; }

  // ---- proxies and orphans ----
  // A counted proxy for `node` (which must belong to this document), made on
  // first use. Throws std::bad_alloc.
  Ref<Node> Proxy(xmlNode* node);
  void ProxyGone(NodeImpl* proxy) noexcept;  // last reference of a proxy released

  // Takes `node` out of its parent (if any) and makes it an orphan root whose
  // record counts the proxies inside it. Does not free it. Throws
  // std::bad_alloc before any change.
  void Detach(xmlNode* node);

  // Detach in two steps, for edits that change all or nothing: Prepare makes
  // every allocation (throws std::bad_alloc) and changes nothing the tree
  // shows; Commit cannot fail. A plan dropped without Commit is undone.
  class DetachPlan {
   public:
    explicit DetachPlan(DocImpl& doc) noexcept : doc_(doc) {}
    DetachPlan(const DetachPlan&) = delete;
    DetachPlan& operator=(const DetachPlan&) = delete;
    ~DetachPlan();

   private:
    friend class DocImpl;
    DocImpl& doc_;
    xmlNode* node_ = nullptr;  // null: nothing to do
    xmlNs* keptNs_ = nullptr;
    bool newRecord_ = false;
    // The node's record as PrepareDetach left it: valid while the map's
    // change count is still recordStamp_.
    OrphanRecord* record_ = nullptr;
    uint64_t recordStamp_ = 0;
    LocalNamespaces local_;
  };
  void PrepareDetach(xmlNode* node, DetachPlan& plan);
  void CommitDetach(DetachPlan& plan) noexcept;
  // Links the orphan root `node` as a child of `parent` before `before`
  // (null: as the last child), moving its proxy count along.
  void Attach(xmlNode* node, xmlNode* parent, xmlNode* before) noexcept;
  // Registers a new detached subtree (made by Create*, CloneNode, PutText).
  void AdoptOrphan(xmlNode* root);
  // Frees the orphan root `node` now (or when the pins go) if nothing
  // references it.
  void DropIfUnreferenced(xmlNode* root) noexcept;

  // Blocks for small objects that hold a reference into this document
  // (Node::AllocateNear).
  BlockPool& NearPool() noexcept { return nearPool_; }

  void Pin() noexcept { ++pins_; }
  void Unpin() noexcept;
  void Touch() noexcept { ++revision_; }

  xmlDoc* xml() const noexcept { return doc_; }
  // A namespace owned by the document for a detached attribute whose
  // declaration stays behind with its old element.
  xmlNs* KeepNamespace(const xmlNs* ns);
  bool Owns(xmlNode* node) const noexcept { return node != nullptr && node->doc == doc_; }

  // XPath with `context` as the context node.
  Status Select(xmlNode* context, const char16_t* xpath, Ref<NodeList>& result) noexcept;
  // The same over `tree` with a context that may be a namespace node; `key`
  // identifies the context node for the result cache. With `contextAt`, the
  // place in the result where a namespace context node itself was selected
  // (-1: not selected); namespace nodes are no items of the result.
  Status SelectFrom(xmlDoc* tree, xmlNode* context, const void* key, const char16_t* xpath,
                    Ref<NodeList>& result, int64_t* contextAt) noexcept;

  // Test hooks.
  uint64_t LiveOrphans() const noexcept { return orphans_.Size(); }
  uint64_t FreedOrphans() const noexcept { return freedOrphans_; }
  uint64_t LiveProxies() const noexcept { return liveProxies_; }

 private:
  NodeImpl* NewProxy(xmlNode* node);  // from the pool; throws std::bad_alloc
  xmlNode* TopOf(xmlNode* node) const noexcept;
  uint64_t CountProxiesInside(xmlNode* root, uint64_t atMost) const noexcept;
  void FreeOrQueue(xmlNode* root, OrphanRecord& record) noexcept;  // record: root's
  void FreeSubtree(xmlNode* root) noexcept;
  void AddToRecord(xmlNode* top, int64_t delta) noexcept;

  Status ParseInto(const char* data, size_t size, bool ignoreDeclaredEncoding,
                   bool& ok) noexcept;
  void Install(xmlDoc* parsed) noexcept;
  void FailLoad(ParseErrorKind kind, std::u16string reason, int32_t code, int32_t line,
                int32_t column, uint64_t offset = UINT64_MAX);
  // A text or file past the parser's limit: the load fails with that reason.
  Status FailTooLarge();

  uint32_t refs_ = 1;
  uint32_t pins_ = 0;
  bool keepBlanks_ = false;  // SetKeepBlanks
  // Proxies and near blocks; declared before the members that free nodes,
  // so destroyed after them.
  BlockPool proxyPool_{sizeof(NodeImpl)};
  BlockPool nearPool_{Node::kNearBlockSize};
  uint64_t revision_ = 1;
  // The revision at which the tree is known to have no declarations that
  // the serialization adjusts (DeclarationsAsWritten; 0: not known), set by
  // a load.
  uint64_t nothingToAdjustRevision_ = 0;
  // The top-level node that followed the document type declaration at load
  // (null: the root element). Compared, never dereferenced: the node may be
  // gone.
  const xmlNode* documentTypeBefore_ = nullptr;
  // RootEndPosition of the last load from text.
  int32_t rootEndLine_ = 0;
  int32_t rootEndColumn_ = 0;
  xmlDoc* doc_ = nullptr;
  // Earlier trees replaced by a later load while something still reached
  // them; freed with the document.
  std::vector<xmlDoc*> retired_;
  NodeImpl* docProxy_ = nullptr;
  OrphanTable orphans_;
  std::vector<xmlNode*> pendingFrees_;
  std::vector<xmlNs*> keptNamespaces_;
  uint64_t liveProxies_ = 0;
  uint64_t orphanProxies_ = 0;
  uint64_t freedOrphans_ = 0;
  ParseError parseError_;
  std::u16string serializeFailure_;  // why the last Serialize failed with kUnencodable

  // SelectionNamespaces as prefix/URI pairs (UTF-8), and a generation that
  // changes with them (part of the XPath cache key).
  std::vector<std::pair<std::string, std::string>> selectionNs_;
  uint64_t selectionGeneration_ = 0;
  std::shared_ptr<XPathCache> xpathCache_;
};

inline DocImpl& NodeImpl::doc() const noexcept {
  return *static_cast<DocImpl*>(node_->doc->_private);
}

// ---- lists ----

// Makes the child list of `parent` (a proxy), or its attribute map.
Ref<NodeList> MakeChildList(Ref<Node> parent);
Ref<NodeList> MakeAttributeMap(Ref<Node> element);
// An XPath result: a snapshot of nodes (in document order) that pins `doc`.
Ref<NodeList> MakeSnapshotList(DocImpl& doc,
                               std::shared_ptr<const std::vector<xmlNode*>> nodes);

}  // namespace tvx::engine::detail
