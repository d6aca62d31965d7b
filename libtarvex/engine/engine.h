// The XML engine: a small DOM object model over libxml2 with COM-style
// statuses and counted references. It is the only code that knows libxml2;
// everything above it sees these classes alone.
//
// Statuses: 0 success, 1 "false" (nothing there, or a load that failed with a
// parse error), negative values are failures (kFail, kInvalidArg, ...).
//
// Lifetime: a Ref<Node> keeps its node, and the memory of the node's document,
// valid whatever happens to the tree or to the Document object (removal,
// replacement, PutText over its parent, removal of an attribute, release of the
// last Ref<Document>). A detached subtree that no reference reaches any more is
// freed at once.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace tvx::engine {

using Status = int32_t;
inline constexpr Status kOk = 0;
inline constexpr Status kFalse = 1;
inline constexpr Status kFail = static_cast<Status>(0x80004005u);
inline constexpr Status kNoInterface = static_cast<Status>(0x80004002u);
inline constexpr Status kPointer = static_cast<Status>(0x80004003u);
inline constexpr Status kInvalidArg = static_cast<Status>(0x80070057u);
inline constexpr Status kOutOfMemory = static_cast<Status>(0x8007000Eu);
inline constexpr Status kFileExists = static_cast<Status>(0x80070050u);  // no-overwrite save
// A character that the declared encoding lacks where no character reference
// may stand for it (Serialize, Save).
inline constexpr Status kUnencodable = static_cast<Status>(0x80070459u);
inline constexpr bool Failed(Status s) { return s < 0; }

// The deepest element nesting (TVX_MAX_ELEMENT_DEPTH of the C interface):
// the root element is level 1. Loads and the SAX reader refuse a document
// with an element below this level as a parse error; AppendChild and
// ReplaceChild refuse (kFail) an edit that would put an element there, in
// the document or in a detached subtree.
inline constexpr int32_t kMaxElementDepth = 4096;

// DOM node type numbers.
enum NodeType : int32_t {
  kElementNode = 1,
  kAttributeNode = 2,
  kTextNode = 3,
  kCDataNode = 4,
  kEntityReferenceNode = 5,  // an external entity left unread: no children, no value
  kProcessingInstructionNode = 7,
  kCommentNode = 8,
  kDocumentNode = 9,
};

// Intrusive counted reference to an engine object (Node, Document, NodeList).
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  explicit Ref(T* p, bool addRef = true) noexcept : p_(p) {
    if (p_ && addRef) p_->AddRef();
  }
  Ref(const Ref& o) noexcept : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~Ref() { reset(); }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Hands the reference over without releasing it.
  T* detach() noexcept { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

class Node;
class Document;
class NodeList;

// A namespace declaration to make: prefix null or "" for the default
// namespace; uri "" undeclares the default.
struct NamespaceBinding {
  const char16_t* prefix;
  const char16_t* uri;
};

// The bytes of a serialization, held where the engine wrote them (no copy):
// `owner` keeps them alive, so a copy of this object shares them.
struct SerializedText {
  std::shared_ptr<const void> owner;
  const char* data = nullptr;
  size_t size = 0;

  // The bytes of `bytes`, owned by the new object. Throws std::bad_alloc.
  static SerializedText Of(std::string bytes) {
    auto held = std::make_shared<const std::string>(std::move(bytes));
    return SerializedText{held, held->data(), held->size()};
  }
};

// The longest SelectionNamespaces value, in UTF-16 units: as long as the
// longest XPath expression that the flat functions evaluate.
inline constexpr size_t kMaxSelectionNamespacesLength = 65536;

// Parse-error codes: kParseErrorBase + libxml2's error number (for example
// + 5 for "extra content at the end of the document", + 201 for an undeclared
// namespace prefix, + 89 for an entity reference loop). A file that cannot be
// read gives FileErrorStatus(errno), with line and column 0.
inline constexpr uint32_t kParseErrorBase = 0xC00CE000u;
inline constexpr Status FileErrorStatus(int error) {
  return static_cast<Status>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

// What kind of fault made a load fail.
enum class ParseErrorKind {
  kNone,
  kNotWellFormed,  // not well formed or not namespace-well-formed
  kEncoding,       // bytes invalid in the document's encoding, or no converter
  kTooLarge,       // beyond the engine's size limit
  kFile,           // the file cannot be read (errorCode FileErrorStatus(errno))
};

// Where and why a load failed.
struct ParseError {
  std::u16string reason;  // the engine's message text
  int32_t errorCode = 0;  // parse error code (0 when none)
  int32_t line = 0;
  int32_t column = 0;
  ParseErrorKind kind = ParseErrorKind::kNone;
  // Byte offset in the bytes given (the file's, or the text's in UTF-8)
  // where the parser stood; UINT64_MAX when not known.
  uint64_t offset = UINT64_MAX;
};

// Serialization choices beyond the default (CR LF after each top-level
// node, no indentation).
struct SaveOptions {
  bool lineFeed = false;  // LF after each top-level node instead of CR LF
  bool indent = false;    // element content without text indented, two spaces a level
  bool IsDefault() const noexcept { return !lineFeed && !indent; }
};

// A list of nodes: child lists, attribute maps and XPath results. Items are in
// document order. An attribute map lists the element's namespace declarations
// first ("xmlns", "xmlns:p", attribute nodes valued with the URI, in the order
// they were declared; the serialization writes them first as well), then its
// attributes in order. A sequential walk with GetItem(0), GetItem(1), ...
// costs O(1) per item.
class NodeList {
 public:
  virtual ~NodeList() = default;
  virtual void AddRef() noexcept = 0;
  virtual void Release() noexcept = 0;
  virtual Status GetLength(int64_t& length) noexcept = 0;
  // kFalse with an empty Ref when index is out of range.
  virtual Status GetItem(int64_t index, Ref<Node>& item) noexcept = 0;
};
using NamedNodeMap = NodeList;

// One node of a document tree: element, attribute, text, CDATA, comment,
// processing instruction, or the document node itself. An attribute has no
// parent (as in the DOM); XPath ".." from it gives its owner element. Its
// value is its text child, as in the DOM: GetChildNodes lists it (none for an
// empty value; GetFirstChild gives none, XPath never selects it), a new value
// replaces it, and a reference to the old one keeps it as an orphan.
// Namespace declarations are attribute nodes of the attribute map only: XPath
// selects one only as the context node itself ("." from it; from elsewhere
// no declaration is a result), and their value (PutValue) or their removal
// (RemoveAttribute "xmlns:p") is refused (kFail) while a name in their scope
// is written with their prefix.
class Node {
 public:
  virtual ~Node() = default;
  virtual void AddRef() noexcept = 0;
  virtual void Release() noexcept = 0;

  // Storage of kNearBlockSize bytes for a small object that holds a reference
  // to this node (a node handle of the flat API), from the document's pool
  // rather than one heap block each; used, as the document is, from one
  // thread at a time. Null when memory is short. Give it back with FreeNear
  // while that reference still keeps the node alive.
  virtual void* AllocateNear() noexcept { return ::operator new(kNearBlockSize, std::nothrow); }
  virtual void FreeNear(void* block) noexcept { ::operator delete(block); }
  static constexpr size_t kNearBlockSize = 2 * sizeof(void*);

  virtual Status GetNodeName(std::u16string& name) noexcept = 0;  // qualified name
  virtual Status GetNodeType(int32_t& type) noexcept = 0;
  // isNull is true for nodes without a value (elements, the document node).
  virtual Status GetNodeValue(std::u16string& value, bool& isNull) noexcept = 0;
  // Concatenated descendant text and CDATA (the value for attributes and text).
  virtual Status GetText(std::u16string& text) noexcept = 0;
  // Replaces all children by one text node (elements), or sets the value.
  virtual Status PutText(const char16_t* text) noexcept = 0;

  // Navigation: kFalse with an empty Ref when there is no such node.
  virtual Status GetParentNode(Ref<Node>& parent) noexcept = 0;
  virtual Status GetFirstChild(Ref<Node>& child) noexcept = 0;
  virtual Status GetNextSibling(Ref<Node>& sibling) noexcept = 0;
  virtual Status GetChildNodes(Ref<NodeList>& children) noexcept = 0;

  // Walks without a proxy for the children they pass over. Text, CDATA,
  // comment and processing-instruction nodes are skipped; a node of another
  // kind stops them. These defaults skip nothing.
  //
  // The next sibling that may be an element: kFalse with an empty Ref when
  // there is none. Callers test the type of what they get.
  virtual Status GetNextElementSibling(Ref<Node>& sibling) noexcept {
    return GetNextSibling(sibling);
  }
  // The number of child elements, and, when `elements` is not null and there
  // are at most `limit`, a reference to each in document order (otherwise
  // `elements` stays empty). kFalse when a child of another kind stops the
  // count: the caller then walks the child list.
  virtual Status GetChildElements(std::vector<Ref<Node>>* elements, uint64_t limit,
                                  uint64_t& count) noexcept {
    (void)elements;
    (void)limit;
    count = 0;
    return kFalse;
  }
  // kFalse with an empty Ref for nodes that have no attribute map.
  virtual Status GetAttributes(Ref<NamedNodeMap>& attributes) noexcept = 0;
  virtual Status GetOwnerDocument(Ref<Document>& document) noexcept = 0;

  // Tree edits. AppendChild moves a node that is already in a tree. Nodes of
  // another document, attributes, and moves that would make a cycle fail.
  virtual Status AppendChild(Node* newChild, Ref<Node>& appended) noexcept = 0;
  virtual Status RemoveChild(Node* child, Ref<Node>& removed) noexcept = 0;
  // The same from the child's side, without a reference to the parent:
  // kFalse when there is no parent (attributes have none); kNoInterface
  // (the default) when the caller must take the parent and RemoveChild.
  virtual Status RemoveFromParent() noexcept { return kNoInterface; }
  // All or nothing: a failure (kOutOfMemory included) leaves the tree as it was.
  virtual Status ReplaceChild(Node* newChild, Node* oldChild, Ref<Node>& removed) noexcept = 0;
  // Copies without recursion: any depth that memory holds.
  virtual Status CloneNode(bool deep, Ref<Node>& copy) noexcept = 0;

  // Appends a new element named `qname` as this element's last child, with
  // `declarations` made on it in their order. Its namespace: `nsUri` when
  // not null (through a declaration on it unless the scope here already
  // binds its prefix so); else what its own declarations or, failing them,
  // the scope here bind its prefix (none: the default namespace) to. No
  // other declaration is made, so a subtree read from a start tag builds the
  // same start tag. A prefix bound nowhere, a declaration given twice or not
  // allowed (the reserved prefixes and URIs) is kInvalidArg; kNoInterface
  // when this node is not an element.
  virtual Status AppendElement(const char16_t* qname, const char16_t* nsUri,
                               const NamespaceBinding* declarations, size_t count,
                               Ref<Node>& element) noexcept = 0;

  // Element interface: kNoInterface when this node is not an element.
  virtual Status QueryElement() noexcept = 0;
  // Names must be XML names, else kInvalidArg.
  virtual Status SetAttribute(const char16_t* name, const char16_t* value) noexcept = 0;
  virtual Status RemoveAttribute(const char16_t* name) noexcept = 0;

  // Attribute interface: kNoInterface when this node is not an attribute.
  virtual Status QueryAttribute() noexcept = 0;
  virtual Status PutValue(const char16_t* value) noexcept = 0;

  // XPath 1.0 with this node as the context node, under the owner document's
  // selection settings. A malformed expression fails with a negative status.
  virtual Status SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept = 0;

  // Element levels from this node up to the top of its tree, itself included
  // when it is an element (the root element is 1, the document node 0).
  virtual int32_t ElementLevel() noexcept = 0;
};

// An engine document. Create() makes an empty one.
class Document {
 public:
  static Status Create(Ref<Document>& document) noexcept;

  virtual ~Document() = default;
  virtual void AddRef() noexcept = 0;
  virtual void Release() noexcept = 0;

  // Loads UTF-16 text (its declared encoding is ignored). ok is false on a
  // parse error, which ParseError then describes; the status is then kFalse.
  virtual Status LoadXML(const char16_t* text, bool& ok) noexcept = 0;
  // Loads UTF-8 bytes (the declared encoding is ignored).
  virtual Status LoadUtf8(const char* bytes, uint64_t size, bool& ok) noexcept = 0;
  // Loads a file in the encoding it declares.
  virtual Status Load(const char16_t* path, bool& ok) noexcept = 0;
  virtual const ParseError& GetParseError() const noexcept = 0;
  // Where the root element's end tag ends in the text of the last successful
  // load from text (LoadXML, LoadUtf8): the 1-based line and column that a
  // SAX reader's locator gives when a handler stops the parse at that end.
  // False (both 0) when not known.
  virtual bool RootEndPosition(int32_t& line, int32_t& column) const noexcept {
    line = column = 0;
    return false;
  }

  // Writes the serialization to a file, replacing it atomically (a failure
  // leaves the previous file intact). A document without a root element is
  // not written (kFail). With noOverwrite an existing file is
  // never replaced: kFileExists, decided atomically.
  virtual Status Save(const char16_t* path, bool noOverwrite = false) noexcept = 0;
  // The serialization as the stream gives it: each top-level node followed by
  // CR LF, in the encoding the declaration names (UTF-8 when none). A
  // character the encoding lacks is written as a character reference in text
  // and attribute values; in a name, CDATA section, comment, processing
  // instruction or the document type declaration it fails the call (and
  // Save, before the file is touched) with kUnencodable, and
  // SerializeFailure tells which character and where.
  virtual Status Serialize(SerializedText& text) noexcept = 0;
  virtual const std::u16string& SerializeFailure() const noexcept = 0;
  // The same, copied into `bytes`.
  Status Serialize(std::string& bytes) noexcept {
    SerializedText text;
    const Status s = Serialize(text);
    try {
      bytes.assign(text.data != nullptr ? text.data : "", text.size);
    } catch (...) {
      bytes.clear();
      return Failed(s) ? s : kOutOfMemory;
    }
    return s;
  }

  // Loads bytes in any encoding a file may use (byte-order mark,
  // declaration), as Load reads a file.
  virtual Status LoadBytes(const char* bytes, uint64_t size, bool& ok) noexcept {
    (void)bytes;
    (void)size;
    ok = false;
    return kFail;
  }
  // Whether the following loads keep text nodes that hold only white space
  // (by default they are dropped outside xml:space="preserve").
  virtual void SetKeepBlanks(bool keep) noexcept { (void)keep; }
  // Serialize and Save with options; default options give exactly them.
  virtual Status SerializeWith(const SaveOptions& options, SerializedText& text) noexcept {
    return options.IsDefault() ? Serialize(text) : kFail;
  }
  virtual Status SaveWith(const SaveOptions& options, const char16_t* path,
                          bool noOverwrite = false) noexcept {
    return options.IsDefault() ? Save(path, noOverwrite) : kFail;
  }

  // "SelectionLanguage" (only "XPath") and "SelectionNamespaces"
  // (space-separated xmlns:p='uri' declarations, at most
  // kMaxSelectionNamespacesLength units, parsed in linear time). Other names
  // fail.
  virtual Status SetProperty(const char16_t* name, const char16_t* value) noexcept = 0;

  // New nodes outside the tree. Names must be XML names, else kInvalidArg.
  virtual Status CreateProcessingInstruction(const char16_t* target, const char16_t* data,
                                             Ref<Node>& node) noexcept = 0;
  virtual Status CreateElement(const char16_t* name, Ref<Node>& node) noexcept = 0;
  // type must be kElementNode; nsUri may be null (no namespace).
  virtual Status CreateNode(int32_t type, const char16_t* name, const char16_t* nsUri,
                            Ref<Node>& node) noexcept = 0;
  virtual Status CreateTextNode(const char16_t* data, Ref<Node>& node) noexcept = 0;
  virtual Status CreateCDATASection(const char16_t* data, Ref<Node>& node) noexcept = 0;

  // The document node (type 9), for navigation and AppendChild.
  virtual Status GetDocumentNode(Ref<Node>& node) noexcept = 0;
  // XPath from the document node.
  virtual Status SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept = 0;

  // Increases with every change of the tree; callers may cache derived
  // results (serialization, selections) while it stays the same.
  virtual uint64_t Revision() const noexcept = 0;
};

// Whether the serialization can write in the encoding of this name (UTF-8
// always; any other as far as the engine has a converter for it).
bool HasEncodingConverter(const char16_t* name) noexcept;

// ---- SAX reader over a memory buffer -----------------------------------------

class SaxLocator {
 public:
  virtual Status GetLineNumber(int32_t& line) noexcept = 0;
  virtual Status GetColumnNumber(int32_t& column) noexcept = 0;

 protected:
  ~SaxLocator() = default;
};

// A locator that tells a position taken earlier.
class FixedSaxLocator final : public SaxLocator {
 public:
  FixedSaxLocator(int32_t line, int32_t column) noexcept : line_(line), column_(column) {}
  Status GetLineNumber(int32_t& line) noexcept override {
    line = line_;
    return kOk;
  }
  Status GetColumnNumber(int32_t& column) noexcept override {
    column = column_;
    return kOk;
  }

 private:
  int32_t line_;
  int32_t column_;
};

// The message of the fatal error that reports a parse stopped by a handler.
inline constexpr char16_t kSaxStoppedMessage[] = u"The parse was stopped by the content handler.";

// Content handler. Names are UTF-16, not terminated, with their lengths. A
// handler that returns kFail stops the parse.
class SaxContentHandler {
 public:
  virtual ~SaxContentHandler() = default;
  virtual Status StartElement(const char16_t* nsUri, int32_t nsUriLength,
                              const char16_t* localName, int32_t localNameLength,
                              const char16_t* qName, int32_t qNameLength) noexcept = 0;
  virtual Status EndElement(const char16_t* nsUri, int32_t nsUriLength,
                            const char16_t* localName, int32_t localNameLength,
                            const char16_t* qName, int32_t qNameLength) noexcept = 0;
};

// Error handler. FatalError is called once, at the place where the parse
// stopped (a malformed input, or a handler that returned kFail), and returns
// the status it was given (or another).
class SaxErrorHandler {
 public:
  virtual ~SaxErrorHandler() = default;
  virtual Status Error(SaxLocator* locator, const char16_t* message, Status status) noexcept = 0;
  virtual Status FatalError(SaxLocator* locator, const char16_t* message,
                            Status status) noexcept = 0;
  virtual Status IgnorableWarning(SaxLocator* locator, const char16_t* message,
                                  Status status) noexcept = 0;
};

class SaxReader {
 public:
  static Status Create(std::unique_ptr<SaxReader>& reader) noexcept;
  virtual ~SaxReader() = default;
  virtual Status PutContentHandler(SaxContentHandler* handler) noexcept = 0;
  virtual Status PutErrorHandler(SaxErrorHandler* handler) noexcept = 0;
  // Parses the bytes as UTF-8 XML, whatever their declaration says; never
  // reads past the point where it stops. Returns 0 when the parse ran to the
  // end of a well-formed document, the handler's kFail when a handler stopped
  // it, or another negative status for malformed input.
  virtual Status Parse(const uint8_t* data, uint64_t size) noexcept = 0;
  // Byte offset just past the last markup the parse consumed: after a stop
  // from EndElement, the offset just past that end tag's '>'.
  virtual uint64_t StopOffset() const noexcept = 0;
};

}  // namespace tvx::engine
