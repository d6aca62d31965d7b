// Writes nodes as libxml2 writes them inside a document, into one UTF-8
// buffer: the shared core of SerializeDocument and WriteNodeMarkup.
#pragma once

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
  void StartTag(const TNode& element);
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
  void Raw(Str s) { out_.append(s.data != nullptr ? s.data : "", s.size); }
  void Raw(const char* s, size_t n) { out_.append(s, n); }

  std::string& out_;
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
