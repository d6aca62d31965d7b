// Writes nodes as libxml2 writes them inside a document, into one UTF-8
// buffer: the shared core of SerializeDocument and WriteNodeMarkup.
// The bytes go through a cursor into room made in the string ahead of them
// (a chunk at a time), not through one append call per piece.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

class MarkupWriter {
 public:
  struct Options {
    bool indent = false;  // libxml2's format: element content without text indented
    bool hexAttributeCharacters = false;
    // xmlns="" on an unprefixed element in no namespace inside a non-empty
    // default namespace.
    bool undeclareDefault = false;
    // libxml2's rules for a document of XHTML 1.0 (xhtml_rules.h), with the
    // encoding named in the Content-Type meta element it adds.
    bool xhtml = false;
    std::string_view encoding = "UTF-8";
  };

  MarkupWriter(std::string& out, const Options& options) noexcept : out_(out), options_(options) {}

  // One node and its subtree, without anything after it. Throws std::bad_alloc.
  void Node(const TNode& root);
  // An attribute value, escaped for double quotes.
  void AttributeValue(Str value);

 private:
  void Value(Str value);
  // The escape table's bits that an attribute value escapes.
  uint8_t ValueMask() const noexcept;
  void StartTag(const TNode& element);
  bool EnterDefaultScope(const TNode& element);
  void XhtmlAttributes(const TNode& element);
  // The end of an element without children: "/>", or XHTML's forms.
  void EmptyElementEnd(const TNode& element);
  void ContentTypeMeta();
  void EndTag(const TNode& element);
  void NamespaceDeclaration(const TNode& declaration);
  void Text(Str text);
  void CData(Str text);
  void Leaf(const TNode& node, bool top);
  void Indent();
  void Raw(Str s) {
    if (s.size != 0) Put(s.data, s.size);
  }

  // The cursor: the string is sized to the end of the room made in it, the
  // bytes written end at `at_`. Open() and Close() bracket each public call,
  // so that the string holds exactly the bytes written between calls.
  class Session;
  void Open() noexcept;
  void Close() noexcept;
  // At least `n` bytes of room at the cursor. Throws std::bad_alloc.
  char* Room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) Grow(n);
    return at_;
  }
  void Grow(size_t n);
  void Put(const char* s, size_t n) {
    char* d = Room(n);
    CopyBytes(d, s, n);
    at_ = d + n;
  }
  // Names and short values are a few bytes: copied inline by two
  // overlapping words rather than by a call.
  static void CopyBytes(char* d, const char* s, size_t n) noexcept {
    if (n >= 8 && n <= 16) {
      std::memcpy(d, s, 8);
      std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(d, s, 4);
      std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2 && n < 4) {
      std::memcpy(d, s, 2);
      std::memcpy(d + n - 2, s + n - 2, 2);
    } else if (n == 1) {
      *d = *s;
    } else if (n != 0) {
      std::memcpy(d, s, n);
    }
  }
  void Put(std::string_view s) {
    if (!s.empty()) Put(s.data(), s.size());
  }
  void Put(char c) {
    *Room(1) = c;
    ++at_;
  }
  template <size_t N>
  void Lit(const char (&s)[N]) {
    Put(s, N - 1);
  }

  std::string& out_;
  char* at_ = nullptr;
  char* end_ = nullptr;
  Options options_;
  bool format_ = false;  // indentation in force
  int level_ = 0;
  // The default namespace in force (undeclareDefault), and for each open
  // element that changed it the one in force outside it.
  struct DefaultScope {
    const TNode* element;
    Str outside;
  };
  Str default_;
  std::vector<DefaultScope> scopes_;
  void LeaveDefaultScope(const TNode& element) noexcept {
    if (!scopes_.empty() && scopes_.back().element == &element) {
      default_ = scopes_.back().outside;
      scopes_.pop_back();
    }
  }
};

}  // namespace tvx::engine::native
