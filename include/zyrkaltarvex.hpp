/*
 * zyrkaltarvex.hpp - a header-only C++ layer over the C interface of
 * libzyrkaltarvex (zyrkaltarvex.h). Needs C++17 or later.
 *
 *   - Document and Node own a flat document handle and a node handle; each
 *     releases what it holds exactly once (DeleteDoc / DeleteNode), and a
 *     moved-from owner holds nothing. XPathResult owns an evaluation result.
 *   - XpDocument owns a traverser document; its Traverser values and their
 *     lists belong to it and are released with it (xpCloseDoc).
 *   - Strings: every function that takes a string takes UTF-16 (String,
 *     std::u16string on Linux) or UTF-8 (std::string_view); every string
 *     result comes as String (name(), value(), ...) or as UTF-8 std::string
 *     (the same name with "Utf8": nameUtf8(), valueUtf8(), ...). UTF-8 that
 *     is malformed (bad or overlong sequences, encoded surrogates) is refused
 *     with RC_FAILED and nothing is done; so is UTF-16 with an unpaired
 *     surrogate on the way out. Utf8ToUtf16 and Utf16ToUtf8 convert alone.
 *   - Nothing here throws for a library failure: results carry the library's
 *     code (Result<T>, Status). Flat functions give RC_* codes; traverser steps
 *     that return no traverser give the document's last error (XPERR_*), where
 *     XPERR_NONE with an empty result means "nothing there".
 *     Result<T>::value() (and ->) of a failed result is a programming error:
 *     it prints the code to standard error and aborts. Test the result first
 *     (if (r), r.ok(), r.code()) or take r.value_or(fallback).
 *     (Allocation failures of the C++ containers throw std::bad_alloc as usual.)
 *   - Walking flat nodes writes no log record: elements(), nodes(),
 *     relative(), kind(), and children() and attributes() of an element use
 *     calls that treat "no such node" as an ordinary answer. The functions
 *     named after one of the 48 (firstChild(), nextSibling(), parent(),
 *     nodeValue(), select()) keep that function's records, e.g. an ERROR record
 *     for firstChild() of a leaf; see zyrkaltarvex.h. Traverser steps keep the
 *     xp functions' records: an empty list or the last sibling writes an INFO
 *     or WARNING record, which the default log level does not write.
 *   - After a failed load, lastLoadFailure() tells why and where; after a
 *     failed expression, lastXPathFailure().
 */
#ifndef ZYRKALTARVEX_HPP
#define ZYRKALTARVEX_HPP

#if defined(_MSVC_LANG) && _MSVC_LANG > __cplusplus
#define ZYRKALTARVEX_HPP_CPLUSPLUS _MSVC_LANG
#else
#define ZYRKALTARVEX_HPP_CPLUSPLUS __cplusplus
#endif
#if ZYRKALTARVEX_HPP_CPLUSPLUS < 201703L
#error "zyrkaltarvex.hpp needs C++17 or later (for example -std=c++17); C callers include zyrkaltarvex.h"
#else /* the whole header */

#include <zyrkaltarvex.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

namespace detail {
[[noreturn]] inline void ValueOfFailure(Code code) noexcept {
  std::fprintf(stderr, "zyrkaltarvex: value() of a failed result (code %u)\n", static_cast<unsigned>(code));
  std::abort();
}
}  // namespace detail

// A value together with the library's code. A failed result holds no usable
// value: value() and -> abort on it (see the top of this file).
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)), code_(0) {}
  static Result failure(Code code) {
    Result r{T{}};
    r.code_ = code != 0 ? code : RC_FAILED;
    return r;
  }
  Code code() const noexcept { return code_; }
  bool ok() const noexcept { return code_ == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & noexcept { return checked(); }
  const T& value() const& noexcept { return const_cast<Result*>(this)->checked(); }
  T&& value() && noexcept { return std::move(checked()); }
  // The value, or `fallback` when the call failed.
  T value_or(T fallback) const& { return ok() ? value_ : std::move(fallback); }
  T value_or(T fallback) && { return ok() ? std::move(value_) : std::move(fallback); }
  T* operator->() noexcept { return &checked(); }
  const T* operator->() const noexcept { return &const_cast<Result*>(this)->checked(); }

 private:
  T& checked() noexcept {
    if (code_ != 0) detail::ValueOfFailure(code_);
    return value_;
  }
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
struct ReleaseResult {
  void operator()(HTVXRESULT result) const noexcept { TvxFreeResult(result); }
};

inline const TVCHAR* OrNull(const String* s) noexcept { return s ? s->c_str() : nullptr; }

// Two-call string protocol: measure, then read into a buffer of length + 1.
template <class Char, class Get>
Result<std::basic_string<Char>> ReadChars(Get get) {
  using Text = std::basic_string<Char>;
  uint32_t code = RC_FAILED;
  const uint64_t length = get(nullptr, 0, &code);
  if (code != RC_OK) return Result<Text>::failure(code);
  std::vector<Char> buffer(static_cast<size_t>(length) + 1, Char(0));
  code = RC_FAILED;
  get(buffer.data(), length + 1, &code);
  if (code != RC_OK) return Result<Text>::failure(code);
  return Text(buffer.data(), static_cast<size_t>(length));
}

template <class Get>
Result<String> ReadString(Get get) {
  return ReadChars<TVCHAR>(get);
}

// Byte protocol (GetXMLandAppDataBin, GetAppData, TvxSerialize...).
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

// ------------------------------ UTF-8 ------------------------------------------

// Strict conversions (TvxUtf8ToUtf16 / TvxUtf16ToUtf8): malformed input gives
// RC_FAILED (and the library's record).
inline Result<String> Utf8ToUtf16(std::string_view text) {
  static const char kEmpty = 0;
  const char* data = text.empty() ? &kEmpty : text.data();
  return detail::ReadString([&](TVCHAR* b, uint64_t n, uint32_t* c) {
    return TvxUtf8ToUtf16(data, text.size(), b, n, c);
  });
}
inline Result<std::string> Utf16ToUtf8(const String& text) {
  return detail::ReadChars<char>([&](char* b, uint64_t n, uint32_t* c) {
    return TvxUtf16ToUtf8(text.c_str(), text.size(), b, n, c);
  });
}

namespace detail {

// Runs `call` with the UTF-16 form of `text`; a refused conversion becomes
// the call's failure (a Status, or a failed Result) without calling.
template <class Call>
auto WithUtf16(std::string_view text, Call call) -> decltype(call(std::declval<const String&>())) {
  using Out = decltype(call(std::declval<const String&>()));
  Result<String> wide = Utf8ToUtf16(text);
  if (!wide) {
    if constexpr (std::is_same_v<Out, Status>) {
      return Status(wide.code());
    } else {
      return Out::failure(wide.code());
    }
  }
  return call(wide.value());
}

// Optional UTF-8 arguments: converted when present.
struct OptionalUtf16 {
  Code code = RC_OK;
  std::optional<String> text;
  const String* get() const noexcept { return text ? &*text : nullptr; }
};
inline OptionalUtf16 ToOptionalUtf16(std::optional<std::string_view> text) {
  OptionalUtf16 out;
  if (!text) return out;
  Result<String> wide = Utf8ToUtf16(*text);
  if (!wide) {
    out.code = wide.code();
  } else {
    out.text = std::move(wide).value();
  }
  return out;
}

inline Result<std::string> AsUtf8(const Result<String>& text) {
  if (!text) return Result<std::string>::failure(text.code());
  return Utf16ToUtf8(text.value());
}

}  // namespace detail

// The library's version, "MAJOR.MINOR.PATCH".
inline const char* Version() noexcept { return TvxVersion(); }

// ------------------------------ Failures -----------------------------------------

// Why the calling thread's last load (or XPath expression) failed; kind is
// TVX_FAILURE_NONE after a success.
struct Failure {
  uint32_t kind = TVX_FAILURE_NONE;  // TVX_FAILURE_*
  int32_t code = 0;                  // the code of the failure's record
  uint64_t line = 0;                 // 1-based; 0 when unknown
  uint64_t column = 0;               // 1-based; in an expression, the position
  uint64_t offset = UINT64_MAX;      // byte offset in the input; UINT64_MAX when unknown
  String reason;                     // the engine's text ("" when none)
  bool failed() const noexcept { return kind != TVX_FAILURE_NONE; }
  std::string reasonUtf8() const { return Utf16ToUtf8(reason).value_or(std::string()); }
};

namespace detail {
inline Result<Failure> LastFailure(uint32_t group) {
  Failure failure;
  TVX_FAILURE_INFO info{};
  Result<String> reason = ReadString([&](TVCHAR* b, uint64_t n, uint32_t* c) {
    return TvxGetLastFailure(group, &info, b, n, c);
  });
  if (!reason) return Result<Failure>::failure(reason.code());
  failure.kind = info.kind;
  failure.code = info.code;
  failure.line = info.line;
  failure.column = info.column;
  failure.offset = info.offset;
  failure.reason = std::move(reason).value();
  return failure;
}
}  // namespace detail

// CreateDocByFile, CreateDocByBin, xpCreateDoc and the Document/XpDocument
// loads built on them.
inline Result<Failure> lastLoadFailure() { return detail::LastFailure(TVX_LAST_LOAD); }
// select(), children(xpath), evaluate() ...
inline Result<Failure> lastXPathFailure() { return detail::LastFailure(TVX_LAST_XPATH); }

// ------------------------------ Flat API -------------------------------------------

class Node;
class ChildElements;
class ChildNodes;
class XPathResult;
using NodeList = std::vector<Node>;

// The kinds TvxGetNodeKind tells (TVX_NODE_*).
enum class NodeKind : uint32_t {
  Element = TVX_NODE_ELEMENT,
  Attribute = TVX_NODE_ATTRIBUTE,
  Text = TVX_NODE_TEXT,
  CData = TVX_NODE_CDATA,
  EntityReference = TVX_NODE_ENTITY_REFERENCE,
  ProcessingInstruction = TVX_NODE_PROCESSING_INSTRUCTION,
  Comment = TVX_NODE_COMMENT,
  Document = TVX_NODE_DOCUMENT,
};

// The steps of TvxGetRelative.
enum class Relation : uint32_t {
  FirstChild = TVX_FIRST_CHILD,
  LastChild = TVX_LAST_CHILD,
  NextSibling = TVX_NEXT_SIBLING,
  PreviousSibling = TVX_PREVIOUS_SIBLING,
  Parent = TVX_PARENT,
  FirstChildElement = TVX_FIRST_CHILD_ELEMENT,
  NextSiblingElement = TVX_NEXT_SIBLING_ELEMENT,
};

namespace detail {
// Adopts every handle the library stored (non-null entries), so that each is
// released once whatever the outcome.
NodeList Adopt(const std::vector<PNODE>& handles, uint64_t stored);
}  // namespace detail

// An owned flat node handle.
class Node : public detail::Owner<PNODE, detail::ReleaseNode> {
 public:
  using Owner::Owner;

  // -- what the node is (no records) --
  Result<NodeKind> kind() const noexcept {
    uint32_t kind = 0;
    const Code code = TvxGetNodeKind(get(), &kind);
    if (code != RC_OK) return Result<NodeKind>::failure(code);
    return static_cast<NodeKind>(kind);
  }
  bool isElement() const noexcept { return kind().value_or(NodeKind{}) == NodeKind::Element; }
  // XPath's name(): qualified name of an element or attribute, a PI's target,
  // "" for other kinds.
  Result<String> nodeName() const { return ReadOwn(TvxGetNodeName); }
  Result<std::string> nodeNameUtf8() const { return detail::AsUtf8(nodeName()); }
  // XPath's string(): an element's or the document's descendant text, an
  // attribute's value, the content of the other kinds.
  Result<String> string() const { return ReadOwn(TvxGetNodeString); }
  Result<std::string> stringUtf8() const { return detail::AsUtf8(string()); }
  // The node's XML (an element with its subtree, an attribute as name="value")
  // in UTF-8.
  Result<std::string> xml() const {
    Result<Bytes> bytes =
        detail::ReadBytes([&](uint8_t* b, uint64_t n, uint32_t* c) { return TvxSerializeNode(get(), b, n, c); });
    if (!bytes) return Result<std::string>::failure(bytes.code());
    return std::string(bytes->begin(), bytes->end());
  }

  // -- the flat string functions --
  // GetElementName: the qualified name ("#text" and the like for other kinds).
  Result<String> name() const { return ReadOwn(GetElementName); }
  Result<std::string> nameUtf8() const { return detail::AsUtf8(name()); }
  // The text of the first text or CDATA child ("" when there is none).
  Result<String> value() const { return ReadOwn(GetElementValue); }
  Result<std::string> valueUtf8() const { return detail::AsUtf8(value()); }
  // All descendant text of an element.
  Result<String> text() const { return ReadOwn(GetElementText); }
  Result<std::string> textUtf8() const { return detail::AsUtf8(text()); }
  // GetAttributeValue: the node's own value, an attribute's value, a text, CDATA
  // or comment's text; an element has none (RC_FAILED with an ERROR record:
  // ask kind() first, or take string()).
  Result<String> nodeValue() const { return ReadOwn(GetAttributeValue); }
  Result<std::string> nodeValueUtf8() const { return detail::AsUtf8(nodeValue()); }
  bool hasCData() const noexcept { return NodeHasCData(get()) == 1; }

  // -- edits --
  Status setValue(const String& value, bool cdata = false) const noexcept {
    return SetElementValue(get(), value.c_str(), cdata ? 1 : 0);
  }
  Status setValue(std::string_view value, bool cdata = false) const {
    return detail::WithUtf16(value, [&](const String& v) { return setValue(v, cdata); });
  }
  Status setAttribute(const String& name, const String& value) const noexcept {
    return SetAttribute(get(), name.c_str(), value.c_str());
  }
  Status setAttribute(std::string_view name, std::string_view value) const {
    return detail::WithUtf16(name, [&](const String& n) {
      return detail::WithUtf16(value, [&](const String& v) { return setAttribute(n, v); });
    });
  }
  Status removeAttribute(const String& name) const noexcept { return RemoveAttribute(get(), name.c_str()); }
  Status removeAttribute(std::string_view name) const {
    return detail::WithUtf16(name, [&](const String& n) { return removeAttribute(n); });
  }
  // For an attribute node: replaces its value.
  Status putAttributeValue(const String& value) const noexcept { return PutAttributeValue(get(), value.c_str()); }
  Status putAttributeValue(std::string_view value) const {
    return detail::WithUtf16(value, [&](const String& v) { return putAttributeValue(v); });
  }
  // Detaches the node from its parent; this owner keeps the detached node.
  Status remove() const noexcept { return RemoveElement(get()); }

  // -- steps without records --
  // One step (TvxGetRelative). No such node is an ordinary answer: an empty
  // Node with RC_OK.
  Result<Node> relative(Relation relation) const {
    PNODE found = nullptr;
    const Code code = TvxGetRelative(get(), static_cast<uint32_t>(relation), &found);
    Node owned(found);
    if (code != RC_OK) return Result<Node>::failure(code);
    return Result<Node>(std::move(owned));
  }
  // Child elements one by one, each an owned Node:
  //   for (const Node& child : element.elements()) ...
  // A failing step ends the walk.
  inline ChildElements elements() const;
  // Child nodes of every kind (text, comments, ... too), one by one.
  inline ChildNodes nodes() const;

  // -- the flat element functions (their records: zyrkaltarvex.h) --
  // GetFirstChild: RC_FAILED and an ERROR record for a node without child
  // elements; relative(Relation::FirstChildElement) asks without a record.
  Result<Node> firstChild() const { return Wrap([&](uint32_t* c) { return GetFirstChild(get(), c); }); }
  // GetNextSibling: RC_FAILED and a WARNING record after the last element.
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
  Result<Node> createChild(std::string_view name, std::optional<std::string_view> value = std::nullopt,
                           bool cdata = false, std::optional<std::string_view> namespaceUri = std::nullopt) const {
    const detail::OptionalUtf16 v = detail::ToOptionalUtf16(value);
    const detail::OptionalUtf16 ns = detail::ToOptionalUtf16(namespaceUri);
    if (v.code != RC_OK || ns.code != RC_OK) return Result<Node>::failure(v.code ? v.code : ns.code);
    return detail::WithUtf16(name, [&](const String& n) { return createChild(n, v.get(), cdata, ns.get()); });
  }
  Result<Node> appendChild(const Node& child) const {
    return Wrap([&](uint32_t* c) { return AppendChild(get(), child.get(), c); });
  }
  // Returns the removed child.
  Result<Node> replaceChild(const Node& newChild, const Node& oldChild) const {
    return Wrap([&](uint32_t* c) { return ReplaceChild(get(), newChild.get(), oldChild.get(), c); });
  }

  // -- counted listings (no records for an element without any) --
  Result<NodeList> children() const {
    return Collect([&](PNODE* b, uint64_t n, uint64_t* r, uint32_t* c) { return GetAllChildElements(get(), b, n, r, c); });
  }
  Result<NodeList> children(const String& name) const {
    return Collect([&](PNODE* b, uint64_t n, uint64_t* r, uint32_t* c) {
      return GetElementsByElementName(get(), name.c_str(), b, n, r, c);
    });
  }
  Result<NodeList> children(std::string_view name) const {
    return detail::WithUtf16(name, [&](const String& n) { return children(n); });
  }
  Result<NodeList> attributes() const {
    return Collect([&](PNODE* b, uint64_t n, uint64_t* r, uint32_t* c) { return GetAttributes(get(), b, n, r, c); });
  }

  // -- XPath --
  // SelectNodesInElement: RC_NO_MATCH (and a WARNING record) when nothing is
  // selected; evaluate() selects without that record.
  Result<NodeList> select(const String& xpath) const {
    return SelectWith([&](PNODE* b, uint64_t n, uint64_t* count) {
      return SelectNodesInElement(get(), xpath.c_str(), b, n, count);
    });
  }
  Result<NodeList> select(std::string_view xpath) const {
    return detail::WithUtf16(xpath, [&](const String& x) { return select(x); });
  }
  // Any XPath 1.0 expression with this node as context (TvxEvaluate);
  // namespaces: space-separated xmlns:p='uri' declarations.
  inline Result<XPathResult> evaluate(const String& xpath, const String* namespaces = nullptr) const;
  inline Result<XPathResult> evaluate(std::string_view xpath,
                                      std::optional<std::string_view> namespaces = std::nullopt) const;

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
  // One of the string functions that take the node first (string protocol).
  Result<String> ReadOwn(uint64_t (*read)(PNODE, TVCHAR*, uint64_t, uint32_t*)) const {
    return detail::ReadString([&](TVCHAR* b, uint64_t n, uint32_t* c) { return read(get(), b, n, c); });
  }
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

namespace detail {

// A single-pass range over the nodes reached by one first step from a parent
// and then one repeated step; its iterator owns the current node. A failing
// step ends the range.
template <Relation First, Relation Next>
class Steps {
 public:
  class iterator {
   public:
    iterator() = default;
    explicit iterator(Node first) : current_(std::move(first)) {}
    const Node& operator*() const noexcept { return current_; }
    const Node* operator->() const noexcept { return &current_; }
    iterator& operator++() {
      current_ = current_.relative(Next).value_or(Node());
      return *this;
    }
    bool operator==(const iterator& o) const noexcept { return current_.get() == o.current_.get(); }
    bool operator!=(const iterator& o) const noexcept { return !(*this == o); }

   private:
    Node current_;
  };
  // The first node is taken at once, so the range outlives the parent it
  // came from: for (const Node& c : doc.root()->elements()) is safe.
  explicit Steps(const Node& parent) : first_(parent.relative(First).value_or(Node())) {}
  // Hands the first node to the iterator: one pass.
  iterator begin() const { return iterator(std::move(first_)); }
  iterator end() const { return iterator(); }

 private:
  mutable Node first_;
};

}  // namespace detail

// The range behind Node::elements() and the one behind Node::nodes().
class ChildElements : public detail::Steps<Relation::FirstChildElement, Relation::NextSiblingElement> {
 public:
  using Steps::Steps;
};
class ChildNodes : public detail::Steps<Relation::FirstChild, Relation::NextSibling> {
 public:
  using Steps::Steps;
};

inline ChildElements Node::elements() const { return ChildElements(*this); }
inline ChildNodes Node::nodes() const { return ChildNodes(*this); }

inline NodeList detail::Adopt(const std::vector<PNODE>& handles, uint64_t stored) {
  NodeList nodes;
  nodes.reserve(handles.size());
  const size_t limit = stored < handles.size() ? static_cast<size_t>(stored) : handles.size();
  for (size_t i = 0; i < limit; ++i)
    if (handles[i]) nodes.emplace_back(handles[i]);
  return nodes;
}

// An owned XPath evaluation result (TvxEvaluate): a node set, a number, a
// string or a boolean. Each reading converts by XPath's boolean(), number()
// and string().
class XPathResult : public detail::Owner<HTVXRESULT, detail::ReleaseResult> {
 public:
  using Owner::Owner;

  // TVX_RESULT_NODESET, _BOOLEAN, _NUMBER or _STRING.
  Result<uint32_t> type() const noexcept {
    uint32_t type = 0;
    const Code code = TvxGetResultType(get(), &type);
    if (code != RC_OK) return Result<uint32_t>::failure(code);
    return type;
  }
  Result<bool> boolean() const noexcept {
    int32_t value = 0;
    const Code code = TvxGetResultBoolean(get(), &value);
    if (code != RC_OK) return Result<bool>::failure(code);
    return value != 0;
  }
  Result<double> number() const noexcept {
    double value = 0;
    const Code code = TvxGetResultNumber(get(), &value);
    if (code != RC_OK) return Result<double>::failure(code);
    return value;
  }
  Result<String> string() const {
    return detail::ReadString([&](TVCHAR* b, uint64_t n, uint32_t* c) { return TvxGetResultString(get(), b, n, c); });
  }
  Result<std::string> stringUtf8() const { return detail::AsUtf8(string()); }
  // Node sets: the number of nodes (0 for the other types) and each node in
  // document order as a new owned Node.
  Result<uint64_t> size() const noexcept {
    uint32_t code = RC_FAILED;
    const uint64_t count = TvxGetResultNodeCount(get(), &code);
    if (code != RC_OK) return Result<uint64_t>::failure(code);
    return count;
  }
  Result<Node> node(uint64_t index) const {
    PNODE found = nullptr;
    const Code code = TvxGetResultNode(get(), index, &found);
    Node owned(found);
    if (code != RC_OK) return Result<Node>::failure(code);
    if (!owned) return Result<Node>::failure(RC_FAILED);
    return Result<Node>(std::move(owned));
  }
  Result<NodeList> nodes() const {
    const Result<uint64_t> count = size();
    if (!count) return Result<NodeList>::failure(count.code());
    NodeList list;
    list.reserve(static_cast<size_t>(count.value()));
    for (uint64_t i = 0; i < count.value(); ++i) {
      Result<Node> n = node(i);
      if (!n) return Result<NodeList>::failure(n.code());
      list.push_back(std::move(n).value());
    }
    return list;
  }

  // TvxEvaluate with a document (context node null) or a context node.
  static Result<XPathResult> Evaluate(HTVXDOC document, PNODE context, const String& xpath,
                                      const String* namespaces) {
    HTVXRESULT result = nullptr;
    const Code code = TvxEvaluate(document, context, xpath.c_str(), detail::OrNull(namespaces), &result);
    XPathResult owned(result);
    if (code != RC_OK) return Result<XPathResult>::failure(code);
    if (!owned) return Result<XPathResult>::failure(RC_FAILED);
    return Result<XPathResult>(std::move(owned));
  }
  static Result<XPathResult> Evaluate(HTVXDOC document, PNODE context, std::string_view xpath,
                                      std::optional<std::string_view> namespaces) {
    const detail::OptionalUtf16 ns = detail::ToOptionalUtf16(namespaces);
    if (ns.code != RC_OK) return Result<XPathResult>::failure(ns.code);
    return detail::WithUtf16(xpath, [&](const String& x) { return Evaluate(document, context, x, ns.get()); });
  }
};

inline Result<XPathResult> Node::evaluate(const String& xpath, const String* namespaces) const {
  return XPathResult::Evaluate(nullptr, get(), xpath, namespaces);
}
inline Result<XPathResult> Node::evaluate(std::string_view xpath, std::optional<std::string_view> namespaces) const {
  return XPathResult::Evaluate(nullptr, get(), xpath, namespaces);
}

// An owned flat document.
class Document : public detail::Owner<HTVXDOC, detail::ReleaseDoc> {
 public:
  using Owner::Owner;

  // CreateDocByFile; options (TVX_LOAD_KEEP_BLANKS) take TvxLoadFile. After a
  // failure lastLoadFailure() tells why.
  static Result<Document> fromFile(const String& path, uint32_t options = 0) {
    if (options == 0) return Make([&](uint32_t* c) { return CreateDocByFile(path.c_str(), c); });
    return Make([&](uint32_t* c) { return TvxLoadFile(path.c_str(), options, c); });
  }
  static Result<Document> fromFile(std::string_view path, uint32_t options = 0) {
    return detail::WithUtf16(path, [&](const String& p) { return fromFile(p, options); });
  }
  // A new document with the XML declaration and an empty root element.
  static Result<Document> create(const String& rootName, const String* version = nullptr,
                                 const String* encoding = nullptr) {
    return Make([&](uint32_t* c) {
      return CreateNewDoc(rootName.c_str(), detail::OrNull(version), detail::OrNull(encoding), c);
    });
  }
  static Result<Document> create(std::string_view rootName, std::optional<std::string_view> version = std::nullopt,
                                 std::optional<std::string_view> encoding = std::nullopt) {
    const detail::OptionalUtf16 v = detail::ToOptionalUtf16(version);
    const detail::OptionalUtf16 e = detail::ToOptionalUtf16(encoding);
    if (v.code != RC_OK || e.code != RC_OK) return Result<Document>::failure(v.code ? v.code : e.code);
    return detail::WithUtf16(rootName, [&](const String& r) { return create(r, v.get(), e.get()); });
  }
  // UTF-8 bytes (CreateDocByBin): a combined image (image true) or plain XML text.
  static Result<Document> fromBytes(const uint8_t* data, size_t size, bool image) {
    return Make([&](uint32_t* c) { return CreateDocByBin(data, size, image ? 1u : 0u, c); });
  }
  static Result<Document> fromBytes(const Bytes& bytes, bool image) {
    static const uint8_t kEmpty = 0;
    return fromBytes(bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), image);
  }
  // XML text in any encoding a file may use, or with TVX_LOAD_IMAGE a combined
  // image; TVX_LOAD_KEEP_BLANKS keeps the layout (TvxLoadBytes).
  static Result<Document> loadBytes(const uint8_t* data, size_t size, uint32_t options) {
    static const uint8_t kEmpty = 0;
    const uint8_t* bytes = data != nullptr ? data : &kEmpty;
    return Make([&](uint32_t* c) { return TvxLoadBytes(bytes, size, options, c); });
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
  // The XML text alone in the declared encoding; options TVX_SAVE_LF, TVX_SAVE_INDENT.
  Result<Bytes> serialize(uint32_t options = 0) const {
    return detail::ReadBytes(
        [&](uint8_t* b, uint64_t n, uint32_t* c) { return TvxSerialize(get(), options, b, n, c); });
  }
  Status setAppData(const uint8_t* data, size_t size) const noexcept { return SetAppData(get(), data, size); }
  Status setAppData(const Bytes& bytes) const noexcept {
    return SetAppData(get(), bytes.empty() ? nullptr : bytes.data(), bytes.size());
  }
  // Save, or with options (TVX_SAVE_LF, TVX_SAVE_INDENT) TvxSaveFile.
  Status save(const String& path, uint32_t options = 0) const noexcept {
    return options == 0 ? Save(get(), path.c_str()) : TvxSaveFile(get(), path.c_str(), options);
  }
  Status save(std::string_view path, uint32_t options = 0) const {
    return detail::WithUtf16(path, [&](const String& p) { return save(p, options); });
  }
  // SelectNodes: RC_NO_MATCH (and a WARNING record) when nothing is selected.
  Result<NodeList> select(const String& xpath) const {
    return Node::SelectWith(
        [&](PNODE* b, uint64_t n, uint64_t* count) { return SelectNodes(get(), xpath.c_str(), b, n, count); });
  }
  Result<NodeList> select(std::string_view xpath) const {
    return detail::WithUtf16(xpath, [&](const String& x) { return select(x); });
  }
  // Any XPath 1.0 expression from the document node (TvxEvaluate).
  Result<XPathResult> evaluate(const String& xpath, const String* namespaces = nullptr) const {
    return XPathResult::Evaluate(get(), nullptr, xpath, namespaces);
  }
  Result<XPathResult> evaluate(std::string_view xpath,
                               std::optional<std::string_view> namespaces = std::nullopt) const {
    return XPathResult::Evaluate(get(), nullptr, xpath, namespaces);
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

  // The node's kind (TvxGetTraverserKind; no record).
  Result<NodeKind> kind() const noexcept {
    uint32_t kind = 0;
    const Code code = TvxGetTraverserKind(t_, &kind);
    if (code != RC_OK) return Result<NodeKind>::failure(code);
    return static_cast<NodeKind>(kind);
  }
  inline Result<Traverser> parent() const;
  // The next sibling element; an empty Traverser after the last one.
  inline Result<Traverser> nextSibling() const;
  // Child elements (no expression) or what the expression selects from here;
  // an empty list when there is none.
  inline Result<TraverserList> children(const String* xpath = nullptr) const;
  inline Result<TraverserList> children(std::string_view xpath) const;
  // All attributes (no name) or the one named.
  inline Result<TraverserList> attributes(const String* name = nullptr) const;
  inline Result<TraverserList> attributes(std::string_view name) const;
  // namespaces: space-separated xmlns:p='uri' declarations.
  inline Result<TraverserList> select(const String& xpath, const String* namespaces = nullptr) const;
  inline Result<TraverserList> select(std::string_view xpath,
                                      std::optional<std::string_view> namespaces = std::nullopt) const;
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
  Result<Traverser> setValue(std::string_view value, bool cdata = false) const {
    return detail::WithUtf16(value, [&](const String& v) { return setValue(v, cdata); });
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
  Result<Traverser> addAttribute(std::string_view name, std::string_view value) const {
    return detail::WithUtf16(name, [&](const String& n) {
      return detail::WithUtf16(value, [&](const String& v) { return addAttribute(n, v); });
    });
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
inline Result<TraverserList> Traverser::children(std::string_view xpath) const {
  return detail::WithUtf16(xpath, [&](const String& x) { return children(&x); });
}
inline Result<TraverserList> Traverser::attributes(const String* name) const {
  return List(xpGetAttribute(t_, detail::OrNull(name)));
}
inline Result<TraverserList> Traverser::attributes(std::string_view name) const {
  return detail::WithUtf16(name, [&](const String& n) { return attributes(&n); });
}
inline Result<TraverserList> Traverser::select(const String& xpath, const String* namespaces) const {
  return List(xpXPathSelectNodes(t_, xpath.c_str(), detail::OrNull(namespaces)));
}
inline Result<TraverserList> Traverser::select(std::string_view xpath,
                                               std::optional<std::string_view> namespaces) const {
  const detail::OptionalUtf16 ns = detail::ToOptionalUtf16(namespaces);
  if (ns.code != RC_OK) return Result<TraverserList>::failure(ns.code);
  return detail::WithUtf16(xpath, [&](const String& x) { return select(x, ns.get()); });
}

// An owned traverser document (released with xpCloseDoc, which also releases
// every traverser, record and buffer it handed out).
class XpDocument : public detail::Owner<HTVXDOC, detail::CloseXpDoc> {
 public:
  XpDocument() noexcept = default;

  // A file: XML, or a combined image.
  static Result<XpDocument> open(const String& path) { return Make(path.c_str(), nullptr, 0, nullptr); }
  static Result<XpDocument> open(std::string_view path) {
    return detail::WithUtf16(path, [&](const String& p) { return open(p); });
  }
  // Bytes of a combined image.
  static Result<XpDocument> fromImage(const uint8_t* data, size_t size) { return Make(nullptr, data, size, nullptr); }
  // A new document whose root element is rootName.
  static Result<XpDocument> create(const String& rootName) { return Make(nullptr, nullptr, 0, rootName.c_str()); }
  static Result<XpDocument> create(std::string_view rootName) {
    return detail::WithUtf16(rootName, [&](const String& r) { return create(r); });
  }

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
  Status save(std::string_view path, uint32_t options = XP_SERIALIZE_FILE) const {
    return detail::WithUtf16(path, [&](const String& p) { return save(p, options); });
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

#endif /* C++17 or later */
#undef ZYRKALTARVEX_HPP_CPLUSPLUS
#endif /* ZYRKALTARVEX_HPP */
