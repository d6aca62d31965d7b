/*
 * zyrkaltarvex.hpp - a header-only C++ layer over the C interface of
 * libzyrkaltarvex (zyrkaltarvex.h).
 *
 *   - Document and Node own a flat document handle and a node handle; each
 *     releases what it holds exactly once (DeleteDoc / DeleteNode), and a
 *     moved-from owner holds nothing.
 *   - XpDocument owns a traverser document; its Traverser values and their
 *     lists belong to it and are released with it (xpCloseDoc).
 *   - Strings come back as String (std::u16string on Linux) through the
 *     library's two-call size protocol; arrays of node handles the same way.
 *   - Nothing here throws for a library failure: results carry the library's
 *     code (Result<T>, Status). Flat functions give RC_* codes; traverser steps
 *     that return no traverser give the document's last error (XPERR_*), where
 *     XPERR_NONE with an empty result means "nothing there".
 *     (Allocation failures of the C++ containers throw std::bad_alloc as usual.)
 */
#ifndef ZYRKALTARVEX_HPP
#define ZYRKALTARVEX_HPP

#include <zyrkaltarvex.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zyrkaltarvex {

using String = std::basic_string<TVCHAR>;
using Bytes = std::vector<uint8_t>;
using Code = uint32_t;

// The outcome of an operation that only acts: the library's code.
class Status {
 public:
  constexpr Status(Code code = RC_OK) noexcept : code_(code) {}
  constexpr Code code() const noexcept { return code_; }
  constexpr bool ok() const noexcept { return code_ == 0; }
  constexpr explicit operator bool() const noexcept { return ok(); }

 private:
  Code code_;
};

// A value together with the library's code; the value is default-constructed
// (empty) when the code is not 0.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)), code_(0) {}
  static Result failure(Code code) {
    Result r{T{}};
    r.code_ = code;
    return r;
  }
  Code code() const noexcept { return code_; }
  bool ok() const noexcept { return code_ == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & noexcept { return value_; }
  const T& value() const& noexcept { return value_; }
  T&& value() && noexcept { return std::move(value_); }
  T* operator->() noexcept { return &value_; }
  const T* operator->() const noexcept { return &value_; }

 private:
  T value_;
  Code code_;
};

namespace detail {

// Move-only owner of one handle, released by Release exactly once.
template <class Handle, class Release>
class Owner {
 public:
  Owner() noexcept = default;
  explicit Owner(Handle handle) noexcept : handle_(handle) {}
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  Owner(Owner&& other) noexcept : handle_(other.release()) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Owner() { reset(); }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }
  // Gives up ownership: the caller releases the handle itself.
  Handle release() noexcept { return std::exchange(handle_, nullptr); }
  void reset(Handle handle = nullptr) noexcept {
    Handle old = std::exchange(handle_, handle);
    if (old) Release{}(old);
  }

 private:
  Handle handle_ = nullptr;
};

struct ReleaseNode {
  void operator()(PNODE node) const noexcept { DeleteNode(node); }
};
struct ReleaseDoc {
  void operator()(HTVXDOC doc) const noexcept { DeleteDoc(doc); }
};
struct CloseXpDoc {
  void operator()(HTVXDOC doc) const noexcept { xpCloseDoc(doc); }
};

inline const TVCHAR* OrNull(const String* s) noexcept { return s ? s->c_str() : nullptr; }

// Two-call string protocol: measure, then read into a buffer of length + 1.
template <class Get>
Result<String> ReadString(Get get) {
  uint32_t code = RC_FAILED;
  const uint64_t length = get(nullptr, 0, &code);
  if (code != RC_OK) return Result<String>::failure(code);
  std::vector<TVCHAR> buffer(static_cast<size_t>(length) + 1, TVCHAR(0));
  code = RC_FAILED;
  get(buffer.data(), length + 1, &code);
  if (code != RC_OK) return Result<String>::failure(code);
  return String(buffer.data(), static_cast<size_t>(length));
}

// Two-call byte protocol of GetXMLandAppDataBin and GetAppData.
template <class Get>
Result<Bytes> ReadBytes(Get get) {
  uint32_t code = RC_FAILED;
  const uint64_t size = get(nullptr, 0, &code);
  if (code != RC_OK) return Result<Bytes>::failure(code);
  Bytes bytes(static_cast<size_t>(size));
  if (size == 0) return bytes;
  code = RC_FAILED;
  const uint64_t written = get(bytes.data(), size, &code);
  if (code != RC_OK) return Result<Bytes>::failure(code);
  bytes.resize(static_cast<size_t>(written < size ? written : size));
  return bytes;
}

}  // namespace detail

class Node;
class ChildElements;
using NodeList = std::vector<Node>;

namespace detail {
// Adopts every handle the library stored (non-null entries), so that each is
// released once whatever the outcome.
NodeList Adopt(const std::vector<PNODE>& handles, uint64_t stored);
}  // namespace detail

// An owned flat node handle.
class Node : public detail::Owner<PNODE, detail::ReleaseNode> {
 public:
  using Owner::Owner;

  Result<String> name() const {
    return detail::ReadString([&](TVCHAR* b, uint64_t n, uint32_t* c) { return GetElementName(get(), b, n, c); });
  }
  // The text of the first text or CDATA child ("" when there is none).
  Result<String> value() const {
    return detail::ReadString([&](TVCHAR* b, uint64_t n, uint32_t* c) { return GetElementValue(get(), b, n, c); });
  }
  // All descendant text of an element.
  Result<String> text() const {
    return detail::ReadString([&](TVCHAR* b, uint64_t n, uint32_t* c) { return GetElementText(get(), b, n, c); });
  }
  // The node's own value: an attribute's value, a text, CDATA or comment's text.
  Result<String> nodeValue() const {
    return detail::ReadString(
        [&](TVCHAR* b, uint64_t n, uint32_t* c) { return GetAttributeValue(get(), b, n, c); });
  }
  bool hasCData() const noexcept { return NodeHasCData(get()) == 1; }

  Status setValue(const String& value, bool cdata = false) const noexcept {
    return SetElementValue(get(), value.c_str(), cdata ? 1 : 0);
  }
  Status setAttribute(const String& name, const String& value) const noexcept {
    return SetAttribute(get(), name.c_str(), value.c_str());
  }
  Status removeAttribute(const String& name) const noexcept { return RemoveAttribute(get(), name.c_str()); }
  // For an attribute node: replaces its value.
  Status putAttributeValue(const String& value) const noexcept { return PutAttributeValue(get(), value.c_str()); }
  // Detaches the node from its parent; this owner keeps the detached node.
  Status remove() const noexcept { return RemoveElement(get()); }

  Result<Node> firstChild() const { return Wrap([&](uint32_t* c) { return GetFirstChild(get(), c); }); }
  Result<Node> nextSibling() const { return Wrap([&](uint32_t* c) { return GetNextSibling(get(), c); }); }
  Result<Node> parent() const { return Wrap([&](uint32_t* c) { return GetParentNode(get(), c); }); }
  Result<Node> clone(bool deep) const { return Wrap([&](uint32_t* c) { return CloneElement(get(), deep ? 1 : 0, c); }); }
  // Appends a new element as the last child; value and namespace are optional.
  Result<Node> createChild(const String& name, const String* value = nullptr, bool cdata = false,
                           const String* namespaceUri = nullptr) const {
    return Wrap([&](uint32_t* c) {
      return CreateElementWithValue(get(), name.c_str(), detail::OrNull(value), detail::OrNull(namespaceUri),
                                    cdata ? 1 : 0, c);
    });
  }
  Result<Node> appendChild(const Node& child) const {
    return Wrap([&](uint32_t* c) { return AppendChild(get(), child.get(), c); });
  }
  // Returns the removed child.
  Result<Node> replaceChild(const Node& newChild, const Node& oldChild) const {
    return Wrap([&](uint32_t* c) { return ReplaceChild(get(), newChild.get(), oldChild.get(), c); });
  }

  Result<NodeList> children() const {
    return Collect([&](PNODE* b, uint64_t n, uint64_t* r, uint32_t* c) { return GetAllChildElements(get(), b, n, r, c); });
  }
  Result<NodeList> children(const String& name) const {
    return Collect([&](PNODE* b, uint64_t n, uint64_t* r, uint32_t* c) {
      return GetElementsByElementName(get(), name.c_str(), b, n, r, c);
    });
  }
  Result<NodeList> attributes() const {
    return Collect([&](PNODE* b, uint64_t n, uint64_t* r, uint32_t* c) { return GetAttributes(get(), b, n, r, c); });
  }
  // XPath from this node; RC_NO_MATCH when nothing is selected.
  Result<NodeList> select(const String& xpath) const {
    return SelectWith([&](PNODE* b, uint64_t n, uint64_t* count) {
      return SelectNodesInElement(get(), xpath.c_str(), b, n, count);
    });
  }

  // Child elements one by one (GetFirstChild, then GetNextSibling), each an
  // owned Node: for (const Node& child : element.elements()) ...
  inline ChildElements elements() const noexcept;

  // Shared by Node and Document: the two-call protocol of the XPath functions.
  template <class Select>
  static Result<NodeList> SelectWith(Select select) {
    uint64_t count = 0;
    Code code = select(nullptr, 0, &count);
    if (code != RC_OK) return Result<NodeList>::failure(code);
    std::vector<PNODE> handles(static_cast<size_t>(count), nullptr);
    uint64_t again = count;
    code = select(handles.data(), count, &again);
    NodeList nodes = detail::Adopt(handles, count);
    if (code != RC_OK) return Result<NodeList>::failure(code);
    return nodes;
  }

 private:
  template <class Make>
  static Result<Node> Wrap(Make make) {
    uint32_t code = RC_FAILED;
    PNODE node = make(&code);
    Node owned(node);
    if (!node) return Result<Node>::failure(code == RC_OK ? RC_FAILED : code);
    if (code != RC_OK) return Result<Node>::failure(code);
    return Result<Node>(std::move(owned));
  }
  template <class List>
  static Result<NodeList> Collect(List list) {
    uint64_t stored = 0;
    uint32_t code = RC_FAILED;
    const uint64_t total = list(nullptr, 0, &stored, &code);
    if (code != RC_OK) return Result<NodeList>::failure(code);
    std::vector<PNODE> handles(static_cast<size_t>(total), nullptr);
    if (total == 0) return NodeList{};
    stored = 0;
    code = RC_FAILED;
    list(handles.data(), total, &stored, &code);
    NodeList nodes = detail::Adopt(handles, stored);
    if (code != RC_OK) return Result<NodeList>::failure(code);
    return nodes;
  }
};

// The range behind Node::elements(); its iterator owns the current child.
class ChildElements {
 public:
  class iterator {
   public:
    iterator() = default;
    explicit iterator(Node first) : current_(std::move(first)) {}
    const Node& operator*() const noexcept { return current_; }
    const Node* operator->() const noexcept { return &current_; }
    iterator& operator++() {
      Node next = current_.nextSibling().value();
      current_ = std::move(next);
      return *this;
    }
    bool operator==(const iterator& o) const noexcept { return current_.get() == o.current_.get(); }
    bool operator!=(const iterator& o) const noexcept { return !(*this == o); }

   private:
    Node current_;
  };
  explicit ChildElements(const Node& parent) noexcept : parent_(&parent) {}
  iterator begin() const { return iterator(parent_->firstChild().value()); }
  iterator end() const { return iterator(); }

 private:
  const Node* parent_;
};

inline ChildElements Node::elements() const noexcept { return ChildElements(*this); }

inline NodeList detail::Adopt(const std::vector<PNODE>& handles, uint64_t stored) {
  NodeList nodes;
  nodes.reserve(handles.size());
  const size_t limit = stored < handles.size() ? static_cast<size_t>(stored) : handles.size();
  for (size_t i = 0; i < limit; ++i)
    if (handles[i]) nodes.emplace_back(handles[i]);
  return nodes;
}

// An owned flat document.
class Document : public detail::Owner<HTVXDOC, detail::ReleaseDoc> {
 public:
  using Owner::Owner;

  static Result<Document> fromFile(const String& path) {
    return Make([&](uint32_t* c) { return CreateDocByFile(path.c_str(), c); });
  }
  // A new document with the XML declaration and an empty root element.
  static Result<Document> create(const String& rootName, const String* version = nullptr,
                                 const String* encoding = nullptr) {
    return Make([&](uint32_t* c) {
      return CreateNewDoc(rootName.c_str(), detail::OrNull(version), detail::OrNull(encoding), c);
    });
  }
  // UTF-8 bytes: a combined image (image true) or plain XML text.
  static Result<Document> fromBytes(const uint8_t* data, size_t size, bool image) {
    return Make([&](uint32_t* c) { return CreateDocByBin(data, size, image ? 1u : 0u, c); });
  }
  static Result<Document> fromBytes(const Bytes& bytes, bool image) {
    static const uint8_t kEmpty = 0;
    return fromBytes(bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), image);
  }

  Result<Node> root() const {
    uint32_t code = RC_FAILED;
    PNODE node = GetDocumentElement(get(), &code);
    if (!node) return Result<Node>::failure(code == RC_OK ? RC_FAILED : code);
    return Result<Node>(Node(node));
  }
  // The combined image: XML text without its final CR LF, then the application data.
  Result<Bytes> image() const {
    return detail::ReadBytes([&](uint8_t* b, uint64_t n, uint32_t* c) { return GetXMLandAppDataBin(get(), b, n, c); });
  }
  Result<Bytes> appData() const {
    return detail::ReadBytes([&](uint8_t* b, uint64_t n, uint32_t* c) { return GetAppData(get(), b, n, c); });
  }
  Status setAppData(const uint8_t* data, size_t size) const noexcept { return SetAppData(get(), data, size); }
  Status setAppData(const Bytes& bytes) const noexcept {
    return SetAppData(get(), bytes.empty() ? nullptr : bytes.data(), bytes.size());
  }
  Status save(const String& path) const noexcept { return Save(get(), path.c_str()); }
  Result<NodeList> select(const String& xpath) const {
    return Node::SelectWith(
        [&](PNODE* b, uint64_t n, uint64_t* count) { return SelectNodes(get(), xpath.c_str(), b, n, count); });
  }

 private:
  template <class Create>
  static Result<Document> Make(Create create) {
    uint32_t code = RC_FAILED;
    HTVXDOC doc = create(&code);
    if (!doc) return Result<Document>::failure(code == RC_OK ? RC_FAILED : code);
    return Result<Document>(Document(doc));
  }
};

// ------------------------------ Traverser API --------------------------------

class TraverserList;

// A traverser: a handle owned by its XpDocument, valid until the document is
// closed. Copying it copies the handle only.
class Traverser {
 public:
  Traverser() noexcept = default;
  Traverser(HXPTRAVERSER traverser, HTVXDOC doc) noexcept : t_(traverser), doc_(doc) {}
  HXPTRAVERSER get() const noexcept { return t_; }
  explicit operator bool() const noexcept { return t_ != nullptr; }

  inline Result<Traverser> parent() const;
  inline Result<Traverser> nextSibling() const;
  // Child elements (no expression) or what the expression selects from here.
  inline Result<TraverserList> children(const String* xpath = nullptr) const;
  // All attributes (no name) or the one named.
  inline Result<TraverserList> attributes(const String* name = nullptr) const;
  // namespaces: space-separated xmlns:p='uri' declarations.
  inline Result<TraverserList> select(const String& xpath, const String* namespaces = nullptr) const;
  // The node and its element subtree; the record belongs to the document.
  Result<const XP_NODE_INFO*> read() const {
    XP_NODE_INFO* info = nullptr;
    const uint32_t code = xpReadNode(t_, &info);
    if (code != RC_OK || !info) return Result<const XP_NODE_INFO*>::failure(code ? code : RC_FAILED);
    return Result<const XP_NODE_INFO*>(info);
  }
  Result<Traverser> setValue(const String& value, bool cdata = false) const {
    XP_NODE_INFO info{};
    info.pValue = const_cast<TVCHAR*>(value.c_str());
    info.valueIsCDATA = cdata ? 1u : 0u;
    return Step(xpModifyNode(t_, &info, XP_MODIFY_SET_VALUE));
  }
  // Returns the next sibling element's traverser, else the parent's.
  Result<Traverser> remove() const { return Step(xpModifyNode(t_, nullptr, XP_MODIFY_REMOVE)); }
  // Appends an element built from the record (with attributes and children).
  Result<Traverser> addChild(const XP_NODE_INFO& record) const {
    return Step(xpModifyNode(t_, &record, XP_MODIFY_ADD_CHILD));
  }
  Result<Traverser> addAttribute(const String& name, const String& value) const {
    XP_NODE_INFO info{};
    info.pName = const_cast<TVCHAR*>(name.c_str());
    info.pValue = const_cast<TVCHAR*>(value.c_str());
    return Step(xpModifyNode(t_, &info, XP_MODIFY_ADD_ATTRIBUTE));
  }

 private:
  Code lastError() const noexcept { return xpGetLastError(doc_); }
  Result<Traverser> Step(HXPTRAVERSER next) const {
    if (!next) return Result<Traverser>::failure(lastError() ? lastError() : XPERR_FAILED);
    return Traverser(next, doc_);
  }
  inline Result<TraverserList> List(HXPTRAVERSER first) const;

  HXPTRAVERSER t_ = nullptr;
  HTVXDOC doc_ = nullptr;
};

// A node list of the traverser API, walked with xpListGetNext. An empty list
// stands for "nothing found".
class TraverserList {
 public:
  TraverserList() noexcept = default;
  TraverserList(HXPTRAVERSER first, HTVXDOC doc) noexcept : first_(first), doc_(doc) {}
  uint64_t size() const noexcept { return first_ ? xpListGetCount(first_) : 0; }
  bool empty() const noexcept { return first_ == nullptr; }

  class iterator {
   public:
    iterator() noexcept = default;
    iterator(HXPTRAVERSER t, HTVXDOC doc) noexcept : t_(t), doc_(doc) {}
    Traverser operator*() const noexcept { return Traverser(t_, doc_); }
    iterator& operator++() noexcept {
      t_ = xpListGetNext(t_);
      return *this;
    }
    bool operator==(const iterator& o) const noexcept { return t_ == o.t_; }
    bool operator!=(const iterator& o) const noexcept { return t_ != o.t_; }

   private:
    HXPTRAVERSER t_ = nullptr;
    HTVXDOC doc_ = nullptr;
  };
  iterator begin() const noexcept { return iterator(first_, doc_); }
  iterator end() const noexcept { return iterator(); }

 private:
  HXPTRAVERSER first_ = nullptr;
  HTVXDOC doc_ = nullptr;
};

inline Result<TraverserList> Traverser::List(HXPTRAVERSER first) const {
  if (first) return TraverserList(first, doc_);
  const Code error = lastError();
  if (error == XPERR_NONE) return TraverserList();  // nothing there
  return Result<TraverserList>::failure(error);
}
inline Result<Traverser> Traverser::parent() const { return Step(xpGetParent(t_)); }
inline Result<Traverser> Traverser::nextSibling() const {
  HXPTRAVERSER next = xpGetNextSibling(t_);
  if (!next && lastError() == XPERR_NONE) return Traverser();  // no further sibling
  return Step(next);
}
inline Result<TraverserList> Traverser::children(const String* xpath) const {
  return List(xpGetChild(t_, detail::OrNull(xpath)));
}
inline Result<TraverserList> Traverser::attributes(const String* name) const {
  return List(xpGetAttribute(t_, detail::OrNull(name)));
}
inline Result<TraverserList> Traverser::select(const String& xpath, const String* namespaces) const {
  return List(xpXPathSelectNodes(t_, xpath.c_str(), detail::OrNull(namespaces)));
}

// An owned traverser document (released with xpCloseDoc, which also releases
// every traverser, record and buffer it handed out).
class XpDocument : public detail::Owner<HTVXDOC, detail::CloseXpDoc> {
 public:
  XpDocument() noexcept = default;

  // A file: XML, or a combined image.
  static Result<XpDocument> open(const String& path) { return Make(path.c_str(), nullptr, 0, nullptr); }
  // Bytes of a combined image.
  static Result<XpDocument> fromImage(const uint8_t* data, size_t size) { return Make(nullptr, data, size, nullptr); }
  // A new document whose root element is rootName.
  static Result<XpDocument> create(const String& rootName) { return Make(nullptr, nullptr, 0, rootName.c_str()); }

  Traverser root() const noexcept { return Traverser(root_, get()); }
  Code lastError() const noexcept { return xpGetLastError(get()); }
  // The last error of the latest failed open or create in this process.
  static Code processLastError() noexcept { return xpGetLastError(nullptr); }

  Status setAppData(const uint8_t* data, size_t size) const noexcept { return xpSetAppData(get(), data, size); }
  // XP_SERIALIZE_IMAGE or XP_SERIALIZE_APPDATA, copied out of the document's buffer.
  Result<Bytes> serialize(uint32_t options = XP_SERIALIZE_IMAGE) const {
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
    const uint32_t code = xpSerializeDoc(get(), nullptr, &buffer, &size, options);
    if (code != RC_OK) return Result<Bytes>::failure(code);
    return buffer ? Bytes(buffer, buffer + size) : Bytes{};
  }
  Status save(const String& path, uint32_t options = XP_SERIALIZE_FILE) const noexcept {
    return xpSerializeDoc(get(), path.c_str(), nullptr, nullptr, options);
  }

 private:
  XpDocument(HTVXDOC doc, HXPTRAVERSER root) noexcept : Owner(doc), root_(root) {}
  static Result<XpDocument> Make(const TVCHAR* path, const uint8_t* bin, size_t size, const TVCHAR* root) {
    HTVXDOC doc = nullptr;
    HXPTRAVERSER rootTraverser = nullptr;
    const uint32_t code = xpCreateDoc(&doc, &rootTraverser, path, bin, size, root);
    if (code != RC_OK || !doc) {
      if (doc) xpCloseDoc(doc);
      return Result<XpDocument>::failure(code ? code : RC_FAILED);
    }
    return Result<XpDocument>(XpDocument(doc, rootTraverser));
  }

  HXPTRAVERSER root_ = nullptr;
};

}  // namespace zyrkaltarvex

#endif /* ZYRKALTARVEX_HPP */
