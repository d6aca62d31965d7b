// The native engine's DOM objects over its trees.
//
// Trees: a document holds the tree of its last load (or the empty one it
// was made with) and, while anything still reaches them, the trees that
// later loads replaced. A DomTree is one such tree with what reaches into
// it: the proxies of its nodes, its orphan subtrees and the pins of XPath
// result lists. A replaced tree goes, all its chunks at once, when the last
// of them goes. Nodes of different trees never meet in one edit.
//
// Proxies: each TNode that a reference touches has one NodeImpl, found
// through TNode::proxy. Every proxy and every list holds one reference on
// its DocImpl, so the document's trees live while anything reaches them.
//
// Orphans: a subtree detached from the document (removed, replaced, dropped
// by PutText, a removed attribute, a new or cloned node) has a record with
// the number of live proxies inside it. Creating or releasing a proxy walks
// up to its subtree's root to adjust that number; at zero the subtree is
// freed at once, or, while an XPath result list pins raw node pointers,
// queued until the last pin goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libtarvex/engine/block_pool.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/pointer_map.h"
#include "libtarvex/engine/native/tree.h"
#include "libtarvex/engine/native/tree_edit.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {

class DocImpl;
class DomTree;
class DecodedInput;

class NodeImpl final : public Node {
 public:
  NodeImpl(TNode* node, DomTree& tree) noexcept : node_(node), tree_(&tree) {}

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

  TNode* node() const noexcept { return node_; }
  DomTree& tree() const noexcept { return *tree_; }
  DocImpl& doc() const noexcept;

 private:
  TNode* node_;
  DomTree* tree_;
  uint32_t refs_ = 1;
};

// The engine proxy behind a Node given by a caller, or null for a foreign
// one (another engine's node, or null).
NodeImpl* NativeNode(Node* node) noexcept;
inline TNode* RawNode(Node* node) noexcept {
  NodeImpl* impl = NativeNode(node);
  return impl != nullptr ? impl->node() : nullptr;
}

// Kinds that the element walks pass over.
inline bool IsSkippedByElementWalks(const TNode* n) noexcept {
  switch (n->kind) {
    case Kind::kText:
    case Kind::kCData:
    case Kind::kComment:
    case Kind::kProcessingInstruction:
    case Kind::kEntityReference:
      return true;
    default:
      return false;
  }
}

// The node at the top of `node`'s tree: the document node, or an orphan root.
TNode* TopOf(TNode* node) noexcept;

struct OrphanRecord {
  uint64_t proxies = 0;  // live proxies inside the subtree
  bool pending = false;  // queued for freeing once the pins are gone
};
using OrphanTable = detail::PointerMap<TNode, OrphanRecord>;

// One tree of a document with its proxies, orphans and pins.
class DomTree {
 public:
  DomTree(DocImpl& doc, std::unique_ptr<Tree> store) noexcept
      : doc_(doc), store_(std::move(store)) {}
  ~DomTree() = default;  // the store's chunks hold every node, orphans too
  DomTree(const DomTree&) = delete;
  DomTree& operator=(const DomTree&) = delete;

  DocImpl& doc() const noexcept { return doc_; }
  Tree& store() const noexcept { return *store_; }
  TNode* DocumentNode() const noexcept { return store_->DocumentNode(); }

  // A counted proxy for `node` (a node of this tree), made on first use.
  // Throws std::bad_alloc.
  Ref<Node> Proxy(TNode* node);
  // The same for a node that may be null: kFalse with an empty Ref for
  // none, kOutOfMemory when memory is short. Inline: every step of a walk
  // comes through here.
  Status Give(TNode* node, Ref<Node>& out) noexcept {
    out.reset();
    if (node == nullptr) return kFalse;
    try {
      out = Proxy(node);
      return kOk;
    } catch (...) {
      return kOutOfMemory;
    }
  }
  void ProxyGone(NodeImpl* proxy) noexcept;  // last reference of a proxy released
  // The child elements of `parent` (an element or the document) in order,
  // or null when a child that the element walks do not pass over is not an
  // element; valid until the next call. With `keep` the listing serves the
  // next call for the same parent if the tree has not changed by then, so
  // that the fill after a size query (the flat API's two calls) does not
  // walk again. The listing's storage stays with the tree for the next.
  // Throws std::bad_alloc.
  const std::vector<TNode*>* ChildElements(TNode* parent, bool keep);

  // Takes `node` out of its parent (if any) and makes it an orphan root
  // whose record counts the proxies inside it. Does not free it. Throws
  // std::bad_alloc before any change.
  void Detach(TNode* node);

  // Detach in two steps, for edits that change all or nothing: Prepare
  // makes every allocation (throws std::bad_alloc) and changes nothing the
  // tree shows; Commit cannot fail. A plan dropped without Commit is undone.
  class DetachPlan {
   public:
    explicit DetachPlan(DomTree& tree) noexcept : tree_(tree) {}
    DetachPlan(const DetachPlan&) = delete;
    DetachPlan& operator=(const DetachPlan&) = delete;
    ~DetachPlan();

   private:
    friend class DomTree;
    DomTree& tree_;
    TNode* node_ = nullptr;  // null: nothing to do
    bool newRecord_ = false;
    // The node's record as PrepareDetach left it: valid while the map's
    // change count is still recordStamp_.
    OrphanRecord* record_ = nullptr;
    uint64_t recordStamp_ = 0;
  };
  void PrepareDetach(TNode* node, DetachPlan& plan);
  void CommitDetach(DetachPlan& plan) noexcept;
  // Links the orphan root `node` as a child of `parent` before `before`
  // (null: as the last child), moving its proxy count along. For an
  // attribute or declaration `parent` is its element and the list is the
  // attribute list.
  void Attach(TNode* node, TNode* parent, TNode* before) noexcept;
  // Registers a new detached subtree (made by Create*, CloneNode, PutText).
  // Throws std::bad_alloc (the subtree is then not registered).
  void AdoptOrphan(TNode* root);
  // Frees the orphan root `root` now (or when the pins go) if nothing
  // references it.
  void DropIfUnreferenced(TNode* root) noexcept;

  // The text child that stands for an attribute's value in its child list,
  // made on first use (null for an empty value). Throws std::bad_alloc.
  TNode* AttributeValueText(TNode* attribute);

  // XPath result lists hold raw node pointers: while one lives (pins the
  // tree), no node is freed.
  void Pin() noexcept { ++pins_; }
  void Unpin() noexcept;

  // Whether anything outside the document object reaches this tree.
  bool Reached() const noexcept { return proxies_ != 0 || pins_ != 0; }

  uint64_t LiveOrphans() const noexcept { return orphans_.Size(); }
  uint64_t FreedOrphans() const noexcept { return freedOrphans_; }
  uint64_t LiveProxies() const noexcept { return proxies_; }

 private:
  uint64_t CountProxiesInside(TNode* root, uint64_t atMost) const noexcept;
  void FreeOrQueue(TNode* root, OrphanRecord& record) noexcept;  // record: root's
  void FreeSubtree(TNode* root) noexcept;
  void AddToRecord(TNode* top, int64_t delta) noexcept;

  DocImpl& doc_;
  std::unique_ptr<Tree> store_;
  OrphanTable orphans_;
  std::vector<TNode*> pendingFrees_;
  uint64_t proxies_ = 0;
  uint64_t orphanProxies_ = 0;
  uint64_t freedOrphans_ = 0;
  uint32_t pins_ = 0;
  struct Listing {
    const TNode* parent = nullptr;  // null: none kept for the next call
    uint64_t revision = 0;          // the document's revision when it was made
    bool elementsOnly = false;      // false: ChildElements answers null
    std::vector<TNode*> nodes;
  };
  Listing listing_;
};

// The compiled XPath expressions of a document (defined by the XPath
// evaluator).
struct XPathCache;

class DocImpl final : public Document {
 public:
  DocImpl() noexcept = default;
  ~DocImpl() override;
  bool Init() noexcept;  // makes the empty tree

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

  // Makes `store` (a tree built by a parse) the document's tree; the one it
  // replaces stays while something reaches it. kOutOfMemory (the document
  // unchanged) when memory is short.
  Status AdoptTree(std::unique_ptr<Tree> store) noexcept;
  // The tree of the last load.
  DomTree& Current() const noexcept { return *current_; }
  // A tree that is not the current one lost its last reach: it goes.
  void TreeUnreached(DomTree* tree) noexcept;

  // Proxies and blocks for small objects that hold a reference into this
  // document (Node::AllocateNear).
  detail::BlockPool& ProxyPool() noexcept { return proxyPool_; }
  detail::BlockPool& NearPool() noexcept { return nearPool_; }
  void Touch() noexcept { ++revision_; }

  // SelectionNamespaces as prefix/URI pairs (UTF-8), and a generation that
  // changes with them (part of an XPath cache key).
  const std::vector<std::pair<std::string, std::string>>& SelectionNamespaces() const noexcept {
    return selectionNs_;
  }
  uint64_t SelectionGeneration() const noexcept { return selectionGeneration_; }
  // The evaluator's compiled expressions, kept with the document.
  std::shared_ptr<XPathCache>& XPathCacheSlot() noexcept { return xpathCache_; }

  // XPath from `context` (a node of `tree`) as a node list. A malformed
  // expression fails with a negative status.
  Status Select(DomTree& tree, TNode* context, const char16_t* xpath,
                Ref<NodeList>& result) noexcept;

  // Test hooks, over all trees.
  uint64_t LiveOrphans() const noexcept;
  uint64_t FreedOrphans() const noexcept;
  uint64_t LiveProxies() const noexcept;

 private:
  // Installs a parsed tree as the current one, retiring the old one while
  // something reaches it.
  void Install(std::unique_ptr<DomTree> parsed) noexcept;
  // Parses the UTF-8 text [text, text + size) into `store`, whose nodes
  // keep copies of their strings: the text need only live for the call.
  // `decoded`: for text the decoder made, which maps the offset of a parse
  // error back to the input's bytes and may hold a fault to report instead
  // of installing the tree when the parse succeeds.
  Status ParseInto(std::unique_ptr<Tree> store, const char* text, size_t size, bool& ok,
                   const DecodedInput* decoded = nullptr) noexcept;
  void FailLoad(ParseErrorKind kind, std::u16string reason, int32_t code, int32_t line,
                int32_t column, uint64_t offset = UINT64_MAX) noexcept;
  // The checks and resets that every load of bytes starts with.
  Status BeginLoad(const char* bytes, uint64_t size, bool& ok) noexcept;
  // A file or text past the parser's limit: the load fails with that reason.
  Status FailTooLarge() noexcept;

  uint32_t refs_ = 1;
  bool keepBlanks_ = false;  // SetKeepBlanks
  // Proxies and near blocks; declared before the trees, so destroyed after
  // them.
  detail::BlockPool proxyPool_{sizeof(NodeImpl)};
  detail::BlockPool nearPool_{Node::kNearBlockSize};
  uint64_t revision_ = 1;
  int32_t rootEndLine_ = 0;
  int32_t rootEndColumn_ = 0;
  std::unique_ptr<DomTree> current_;
  // Earlier trees replaced by a later load while something still reaches
  // them.
  std::vector<std::unique_ptr<DomTree>> retired_;
  ParseError parseError_;
  std::u16string serializeFailure_;  // why the last Serialize failed with kUnencodable
  std::vector<std::pair<std::string, std::string>> selectionNs_;
  uint64_t selectionGeneration_ = 0;
  std::shared_ptr<XPathCache> xpathCache_;
};

inline DocImpl& NodeImpl::doc() const noexcept { return tree_->doc(); }

// ---- lists ----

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
  TNode* cur = nullptr;
  int64_t pos = 0;
  TNode* Seek(TNode* first, int64_t index) noexcept;
};

// Base of the live lists, over a linked list of nodes: any change of the
// tree (the document's revision) sends them back to the start.
class LiveList : public CountedList {
 protected:
  explicit LiveList(Ref<Node> owner) noexcept : owner_(std::move(owner)) {}
  NodeImpl& Owner() const noexcept { return *static_cast<NodeImpl*>(owner_.get()); }
  // Forgets the place and the length when the tree changed since the last
  // call (then true).
  bool Sync() noexcept;
  Status LengthFrom(TNode* first, int64_t& length) noexcept;
  Status ItemFrom(TNode* first, int64_t index, Ref<Node>& item) noexcept;

  Ref<Node> owner_;

 private:
  Cursor cursor_;
  int64_t length_ = -1;  // -1: not counted since the last change
  uint64_t revision_ = 0;
};

// A node's children (an attribute's: its value text).
class ChildList final : public LiveList {
 public:
  explicit ChildList(Ref<Node> owner) noexcept : LiveList(std::move(owner)) {}
  Status GetLength(int64_t& length) noexcept override;
  Status GetItem(int64_t index, Ref<Node>& item) noexcept override;

 private:
  TNode* First();  // throws std::bad_alloc (an attribute's text is made)
};

// An element's attribute map: its namespace declarations, then its
// attributes, as the attribute list holds them. Attributes keep no prev
// link, so the map lists them once per change of the tree: any order of
// indexes costs O(1) an item (a cursor would walk back from the start).
class AttributeMap final : public LiveList {
 public:
  explicit AttributeMap(Ref<Node> owner) noexcept : LiveList(std::move(owner)) {}
  Status GetLength(int64_t& length) noexcept override;
  Status GetItem(int64_t index, Ref<Node>& item) noexcept override;

 private:
  std::vector<TNode*> items_;
  bool listed_ = false;  // items_ holds the list as the tree is now
};

// A snapshot of nodes of one tree. While it lives, the tree frees no node
// (it pins the tree), so the raw pointers stay valid.
class SnapshotList final : public CountedList {
 public:
  SnapshotList(DomTree& tree, std::shared_ptr<const std::vector<TNode*>> nodes) noexcept;
  ~SnapshotList() override;
  Status GetLength(int64_t& length) noexcept override;
  Status GetItem(int64_t index, Ref<Node>& item) noexcept override;

 private:
  Ref<Document> doc_;
  DomTree* tree_;
  std::shared_ptr<const std::vector<TNode*>> nodes_;
};

// Throw std::bad_alloc.
Ref<NodeList> MakeChildList(Ref<Node> parent);
Ref<NodeList> MakeAttributeMap(Ref<Node> element);
Ref<NodeList> MakeSnapshotList(DomTree& tree, std::shared_ptr<const std::vector<TNode*>> nodes);

}  // namespace tvx::engine::native
