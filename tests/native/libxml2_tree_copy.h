// A native tree copied from a document that the libxml2 engine loaded,
// through the engine interface alone: tests of the native pieces over any
// XML text, with the libxml2 engine's own document beside it as the
// reference. Nodes get their load order as a parse gives it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/native_engine.h"
#include "platform/utf.h"
#include "tests/native/tree_builder.h"

namespace tvx::engine::native::testing {

// Load parses the text with the libxml2 engine, then walks that document through the engine
// interface and builds a matching native Tree, which a new native document adopts. CopyChildren
// and CopyNode call each other down the tree, passing along the namespace prefixes in scope,
// because URIs are worked out here from the xmlns attributes. The instance lives for one Load and
// holds the tree being built and the running order number, so the sequence of Add calls decides
// the load order.
class TreeCopy {
 public:
  // Both documents of `xml`; empty Refs when the libxml2 engine refuses it.
  static bool Load(const char16_t* xml, Ref<Document>& reference, Ref<Document>& native) {
    if (Document::Create(reference) != kOk) return false;
    bool ok = false;
    if (reference->LoadXML(xml, ok) != kOk || !ok) return false;
    Ref<Node> top;
    if (reference->GetDocumentNode(top) != kOk) return false;
    TreeCopy copy;
    copy.CopyChildren(*top, copy.tree_->DocumentNode(), {});
    if (CreateDocument(native) != kOk) return false;
    // The cast relies on CreateDocument having made a DocImpl. Ownership of the tree moves to the
    // document, leaving copy without one.
    return static_cast<DocImpl*>(native.get())->AdoptTree(std::move(copy.tree_)) == kOk;
  }

 private:
  using Scope = std::map<std::string, std::string>;

  static std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

  static std::string NameOf(Node& n) {
    std::u16string s;
    // EXPECT, as gtest's ASSERT macros return without a value and so fit void functions such as
    // CopyNode, not one that returns a string.
    EXPECT_EQ(n.GetNodeName(s), kOk);
    return Utf8(s);
  }
  static std::string ValueOf(Node& n) {
    std::u16string s;
    bool isNull = false;
    EXPECT_EQ(n.GetNodeValue(s, isNull), kOk);
    return Utf8(s);
  }
  static std::string Prefix(const std::string& qname) {
    const size_t colon = qname.find(':');
    return colon == std::string::npos ? std::string() : qname.substr(0, colon);
  }
  // The empty prefix looks up the default namespace. An unbound prefix and one bound to "" both
  // give "", which stands for no namespace; xml needs no declaration.
  static std::string Resolve(const Scope& scope, const std::string& prefix) {
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    const auto it = scope.find(prefix);
    return it != scope.end() ? it->second : std::string();
  }

  // Numbers start at 1 and follow the calls, so a node must be made before its attributes and
  // children.
  TNode* Made(TNode* n) {
    n->set_order(++order_);
    return n;
  }

  void CopyChildren(Node& from, TNode* to, const Scope& scope) {
    Ref<NodeList> children;
    ASSERT_EQ(from.GetChildNodes(children), kOk);
    int64_t length = 0;
    ASSERT_EQ(children->GetLength(length), kOk);
    for (int64_t i = 0; i < length; ++i) {
      Ref<Node> child;
      ASSERT_EQ(children->GetItem(i, child), kOk);
      CopyNode(*child, to, scope);
    }
  }

  // The scope comes by value: declarations added here reach the children but not the siblings. In
  // <a xmlns:p='u'><b xmlns:p='v'/><p:c/></a>, p is v inside b and still u at p:c.
  void CopyNode(Node& from, TNode* to, Scope scope) {
    int32_t type = 0;
    ASSERT_EQ(from.GetNodeType(type), kOk);
    switch (type) {
      case kElementNode: {
        const std::string name = NameOf(from);
        TNode* element = Made(Add(*tree_, to, Kind::kElement, name));
        Ref<NamedNodeMap> attributes;
        ASSERT_EQ(from.GetAttributes(attributes), kOk);
        int64_t length = 0;
        ASSERT_EQ(attributes->GetLength(length), kOk);
        // Ordinary attributes wait until the declarations are all read, since a prefix may be used
        // before its xmlns on the same tag. For <r p:a='1' xmlns:p='u'/> the order is r 1, xmlns:p
        // 2, p:a 3.
        std::vector<std::pair<std::string, std::string>> plain;
        for (int64_t i = 0; i < length; ++i) {
          Ref<Node> a;
          ASSERT_EQ(attributes->GetItem(i, a), kOk);
          const std::string an = NameOf(*a);
          const std::string value = ValueOf(*a);
          if (an == "xmlns" || an.rfind("xmlns:", 0) == 0) {
            // Skips the six characters of "xmlns:", so "xmlns:p" binds "p"; an inherited binding
            // of the same prefix is replaced.
            scope[an == "xmlns" ? std::string() : an.substr(6)] = value;
            TNode* d = Made(Add(*tree_, element, Kind::kNamespace, an));
            d->set_uri(tree_->InternUri(value));
          } else {
            plain.emplace_back(an, value);
          }
        }
        for (const auto& [an, value] : plain) {
          const std::string prefix = Prefix(an);
          Made(Add(*tree_, element, Kind::kAttribute, an, value,
                   prefix.empty() ? std::string() : Resolve(scope, prefix)));
        }
        // Set after the loop because the element's own declarations may bind its prefix or change
        // the default.
        element->set_uri(tree_->InternUri(Resolve(scope, Prefix(name))));
        CopyChildren(from, element, scope);
        return;
      }
      case kTextNode: Made(Add(*tree_, to, Kind::kText, {}, ValueOf(from))); return;
      case kCDataNode: Made(Add(*tree_, to, Kind::kCData, {}, ValueOf(from))); return;
      case kCommentNode: Made(Add(*tree_, to, Kind::kComment, {}, ValueOf(from))); return;
      case kProcessingInstructionNode:
        Made(Add(*tree_, to, Kind::kProcessingInstruction, NameOf(from), ValueOf(from)));
        return;
      case kEntityReferenceNode:
        // Just the name is copied; children the reference may have are not visited.
        Made(Add(*tree_, to, Kind::kEntityReference, NameOf(from)));
        return;
      // Other kinds, such as a document type, are left out and use up no order number.
      default: return;
    }
  }

  std::unique_ptr<Tree> tree_ = Tree::Create();
  uint32_t order_ = 0;
};

}  // namespace tvx::engine::native::testing
