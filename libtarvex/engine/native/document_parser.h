// The document grammar of the native engine, driven once per parse: builds
// a tree (Tree given) or only checks and tells elements (the SAX pass).
// Internal to parser.cpp and sax_reader.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libtarvex/engine/native/dtd.h"
#include "libtarvex/engine/native/parse_context.h"
#include "libtarvex/engine/native/parser.h"
#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

class Tree;

// What the SAX pass hears: names are UTF-8 views valid during the call.
// A false result stops the parse (ElementSink::StopPosition tells where).
class ElementSink {
 public:
  virtual bool Start(std::string_view uri, std::string_view local, std::string_view qname) noexcept = 0;
  virtual bool End(std::string_view uri, std::string_view local, std::string_view qname) noexcept = 0;

 protected:
  ~ElementSink() = default;
};

class DocumentParser {
 public:
  // The text is read in place and never written; the strings of the nodes
  // are copies in the tree's store. sink null: a tree parse into `tree` under `document`.
  // sink non-null: the SAX pass, which makes no nodes; `tree` then only
  // holds its namespace URIs and document type.
  DocumentParser(ParseContext& ctx, Tree* tree, TNode* document, ElementSink* sink,
                 const ParseOptions& options) noexcept;

  // False on a fault (ctx has it) or when the sink stopped the parse.
  bool Run() noexcept;

  bool StoppedBySink() const noexcept { return stopped_; }
  // Just past the markup the parse last consumed (for a stop: past the end
  // tag whose End returned false).
  const char* Cursor() const noexcept { return p_; }
  const char* RootEnd() const noexcept { return rootEnd_; }
  // The fault was found in an entity's text (Cursor() is then just past
  // the reference in the text).
  bool FailedInEntity() const noexcept { return failedInEntity_; }
  bool HasDeclaration() const noexcept { return hasDeclaration_; }

 private:
  struct Open {
    // Made in place by a start tag (a constructor: not every compiler
    // makes an aggregate from parentheses).
    Open(TNode* element, const char* name, uint32_t nameSize, uint32_t prefix, const char* tag,
         uint32_t bindingsBefore, bool preserveSpace, bool ascii, Str namespaceUri) noexcept
        : node(element),
          qname(name),
          qnameSize(nameSize),
          prefixSize(prefix),
          startTag(tag),
          bindings(bindingsBefore),
          preserve(preserveSpace),
          asciiName(ascii),
          uri(namespaceUri) {}
    TNode* node;
    const char* qname;  // in the text (main input or an entity's text)
    uint32_t qnameSize;
    uint32_t prefixSize;  // 0 when none
    const char* startTag;  // for the line in mismatch messages
    uint32_t bindings;     // bindings_ size before this element's declarations
    bool preserve;         // xml:space="preserve" in scope
    bool asciiName;        // no byte of qname past ASCII
    Str uri;
  };
  struct Binding {
    std::string_view prefix;  // empty for the default namespace
    Str uri;
  };
  struct Attribute {
    Attribute() = default;
    // Sets the fields a start tag reads (the rest to their defaults
    // without clearing the whole struct first).
    Attribute(std::string_view name, uint32_t prefix, Str text, const char* end) noexcept
        : qname(name), prefixSize(prefix), value(text), after(end) {}
    std::string_view qname;
    uint32_t prefixSize;
    Str value;
    const char* after;  // just past the value, where libxml2 reports its faults
    Str uri;
    bool defaulted = false;  // a namespace declaration from the document type
    std::string_view defaultedPrefix;
    const Name* name = nullptr;  // interned already (null: not yet)
    bool kept = false;           // value is a copy in the tree's store already
  };
  // A start tag's attributes that EarlierClash compares pairwise (past them:
  // by a hash table); the plain start tag reads no more.
  static constexpr size_t kPairwise = 32;

  bool Fail(int32_t code, std::string_view message) noexcept { return ctx_.FailAt(p_, code, message); }
  bool FailF(int32_t code, std::string_view format, std::initializer_list<std::string_view> parts) noexcept;
  bool FailNotUtf8(const char* at, const char* shownAt = nullptr) noexcept;
  bool FailOutOfRange(const char* at, uint32_t cp) noexcept;
  bool OutOfMemory() noexcept;
  template <class Vector, class Item>
  bool Push(Vector& v, const Item& item) noexcept;

  bool ParseProlog() noexcept;
  bool ParseDeclaration() noexcept;
  bool ParseMisc() noexcept;
  bool ParseDoctype() noexcept;
  const char* SubsetOpen() const noexcept;
  bool SubsetEndInSight(const char* open) const noexcept;
  // Content until the element open at `floor` levels ends, or (inside an
  // entity's text) until that text ends.
  bool ParseContent(size_t floor) noexcept;
  bool ParseEntityContent(const Entity& entity) noexcept;
  bool ParseStartTag() noexcept;
  bool ParseAnyStartTag() noexcept;
  bool ReadPlainStartTag(bool& ok) noexcept;
  bool PrefixInScope(std::string_view prefix, Str& uri) noexcept;
  bool FinishStartTag(const char* tagStart, std::string_view qname, uint32_t prefixSize,
                      uint32_t mark) noexcept;
  bool AddDeclarationNodes(TNode* element, TNode*& last) noexcept;
  bool CompleteStartTag(const char* tagStart, std::string_view qname, uint32_t prefixSize, uint32_t mark,
                        Str uri, bool asciiName) noexcept;
  bool ParseEndTag() noexcept;
  bool ParseEndTagName(const Open& open) noexcept;
  bool TellEnd(const Open& open) noexcept;
  bool ParseAttributeValue(Attribute& attribute, bool tokenized) noexcept;
  bool FailDtd(const DtdError& error) noexcept;
  size_t EarlierClash(size_t i) noexcept;
  bool ParseText() noexcept;
  bool ParseTextInFull() noexcept;
  bool ParseReference() noexcept;
  bool AddTextNode(Kind kind, const char* from, const char* to, const char* after, int32_t tooBigCode,
                   std::string_view tooBig, std::string_view target) noexcept;
  bool ParseComment() noexcept;
  bool FailCommentAtEnd(const char* start, const char* complexAt) noexcept;
  bool FailShowingReadAhead(int32_t code, std::string_view format, const char* start, const char* stop) noexcept;
  bool ParsePI() noexcept;
  bool ParseCData() noexcept;
  bool CheckCDataAsPushed(const char* start, const char* close) noexcept;
  bool CheckRun(const char* from, const char* to, bool crAllowed, int32_t controlCode, std::string_view control,
                std::string_view part, bool& nonAscii) noexcept;
  Str KeepNormalized(std::string_view raw) noexcept;
  bool ParseQName(const char*& nameEnd, uint32_t& prefixSize) noexcept;
  bool NameFits(const char* start, const char* end) noexcept;
  bool FailCutShort(int32_t code, std::string_view format, std::initializer_list<std::string_view> parts) noexcept;
  const char* ScanChecked(const char* p, bool colons) noexcept;

  // Text collection: adjacent character data becomes one node.
  void AppendRaw(const char* from, const char* to) noexcept;
  void AppendDecoded(const char* bytes, size_t size) noexcept;
  void CountSaxText(size_t size) noexcept;
  bool FlushText() noexcept;
  bool AddChild(TNode* node) noexcept;
  TNode* NewNode(Kind kind) noexcept;
  template <Kind kKind>
  TNode* NewNodeOf() noexcept;  // NewNode for the kinds of the common tag and text
  const Str* FindBinding(std::string_view prefix) const noexcept;
  bool Bind(std::string_view prefix, std::string_view uri) noexcept;
  Str Keep(std::string_view text) noexcept;

  ParseContext& ctx_;
  Tree* tree_;
  TNode* document_;
  ElementSink* sink_;
  ParseOptions options_;

  const char* p_;
  const char* end_;
  bool build_;     // nodes are made (not the SAX pass)

  TNode* parent_;
  uint32_t order_ = 1;
  std::vector<Open> open_;
  std::vector<Binding> bindings_;
  std::vector<Attribute> attributes_;
  std::unordered_multimap<std::string_view, size_t> byLocal_;  // see EarlierClash
  std::vector<Attribute> declarations_;  // of the start tag being read

  // The document type (null when none): kept by the tree, or here for the
  // SAX pass.
  const DocumentType* dtd_ = nullptr;
  DocumentType* dtdAwaitingNode_ = nullptr;  // its `before` is the next top-level node
  std::unique_ptr<DocumentType> saxDtd_;
  EntityExpansion expansion_;
  size_t entityDepth_ = 0;
  uint64_t saxText_ = 0;
  uint64_t saxTextLimit_;
  bool declarationChecked_ = false;
  bool declarationValid_ = true;
  std::string scratch_;  // decoded attribute values when not in place

  // Pending text: a slice [textStart_, textEnd_) of the text (or of an
  // entity's), or in textBuffer_ once it differs from any slice.
  const char* textStart_ = nullptr;
  const char* textEnd_ = nullptr;
  bool textPending_ = false;
  bool textBuffered_ = false;
  std::string textBuffer_;

  // Names by their first eight bytes and length (see InternName).
  struct CachedName {
    uint64_t head = 0;
    size_t size = 0;  // 0: the slot is empty (no name looked up is)
    const Name* name = nullptr;
  };
  static constexpr size_t kNameCacheSize = 128;
  CachedName nameCache_[kNameCacheSize];
  const Name* InternName(std::string_view qname) noexcept;
  // A name the cache did not hold: interned, and put first in its set.
  const Name* InternMissed(std::string_view qname, CachedName* set, uint64_t head) noexcept;

  const char* rootEnd_ = nullptr;
  bool rootSeen_ = false;
  bool stopped_ = false;
  bool failedInEntity_ = false;
  const char* cut_ = nullptr;  // see CheckRun
  bool hasDeclaration_ = false;
};

}  // namespace tvx::engine::native
