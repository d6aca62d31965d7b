// A native tree made by hand from a document of the libxml2 engine, node for
// node, so that the native serializer can be compared with the libxml2
// engine's on the same tree.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/evaluation.h"
#include "libtarvex/engine/native/tree.h"
#include "libtarvex/engine/native/tree_edit.h"
#include "libtarvex/engine/native/tree_store.h"
#include "platform/utf.h"

namespace tvx::engine::native::test {

// The constructor copies the source at once, depth first, and the class then only hands out the
// finished root. Nodes, names and strings come from tree_, so the tree must be read while this
// object lives, while source_ is used just during the copy to answer questions about namespaces
// and markup.
class MirrorTree {
 public:
  explicit MirrorTree(Document& source) : source_(source) {
    Ref<Node> docNode;
    EXPECT_EQ(source.GetDocumentNode(docNode), kOk);
    document_ = NewNode(Kind::kDocument, nullptr);
    Children(*docNode, *document_);
  }
  MirrorTree(const MirrorTree&) = delete;
  MirrorTree& operator=(const MirrorTree&) = delete;

  const TNode& document() const { return *document_; }

 private:
  Str Keep(const std::u16string& text) {
    Str kept;
    EXPECT_TRUE(tree_->CopyString(platform::Utf16ToUtf8(text), kept));
    return kept;
  }
  // URIs the tree interns, as a node's uri must be (TNode::set_uri).
  Str KeepUri(const std::u16string& text) { return tree_->InternUri(platform::Utf16ToUtf8(text)); }

  // A Name of the mirror's own (not interned), in its tree's store.
  Name& NewName() {
    // The extra alignof(Name) bytes leave room to move the start up to an aligned address. With an
    // alignment of 8 and an address that ends 5 past a multiple of 8, the Name starts 3 bytes
    // further on.
    char* at = tree_->AllocateString(sizeof(Name) + alignof(Name));
    const auto misalign = reinterpret_cast<uintptr_t>(at) % alignof(Name);
    return *new (at + (misalign == 0 ? 0 : alignof(Name) - misalign)) Name();
  }

  // Prefix and local are slices of the one kept qname, not copies: "p:a" gives a prefix of size 1
  // at offset 0 and a local of size 3 - 1 - 1 = 1 at offset 2. Only the first colon splits, so
  // "p:a:b" has the local "a:b".
  const Name* NameOf(const std::u16string& qname) {
    Name& n = NewName();
    n.qname = Keep(qname);
    const std::string_view q = n.qname.view();
    const size_t colon = q.find(':');
    if (colon != std::string_view::npos) {
      n.prefix = Str{n.qname.data, static_cast<uint32_t>(colon)};
      n.local = Str{n.qname.data + colon + 1, static_cast<uint32_t>(q.size() - colon - 1)};
    } else {
      n.local = n.qname;
    }
    return &n;
  }

  TNode* NewNode(Kind kind, TNode* parent) {
    TNode* n = tree_->NewNode(kind);
    n->set_parent(parent);
    return n;
  }

  // Appends n to `to`'s attribute list, whose last node so far is `last`.
  static void LinkAttribute(TNode& to, TNode*& last, TNode* n) {
    n->set_prev(last);
    if (last != nullptr) {
      last->set_next(n);
    } else {
      to.set_attributes(n);
    }
    last = n;
  }

  // The libxml2 engine resolves the URI through XPath, with the node itself as the context, so the
  // mirror needs no scope lookup of its own.
  std::u16string NamespaceUri(Node& node) {
    XPathValue v;
    EXPECT_EQ(engine::Evaluate(&source_, &node, u"namespace-uri(.)", nullptr, v), kOk);
    return v.string;
  }

  // Declarations and ordinary attributes share one list in the order of the map. A node that gives
  // no map is left without attributes.
  void Attributes(Node& from, TNode& to) {
    Ref<NamedNodeMap> map;
    if (from.GetAttributes(map) != kOk || !map) return;
    int64_t count = 0;
    map->GetLength(count);
    TNode* last = nullptr;
    for (int64_t i = 0; i < count; ++i) {
      Ref<Node> a;
      map->GetItem(i, a);
      std::u16string name, value;
      a->GetNodeName(name);
      a->GetText(value);
      const bool declaration = name == u"xmlns" || name.rfind(u"xmlns:", 0) == 0;
      TNode* n = NewNode(declaration ? Kind::kNamespace : Kind::kAttribute, &to);
      if (declaration) {
        Name& d = NewName();
        // NameOf would make a bare "xmlns" a local name. Here "xmlns" is the prefix, 5 characters,
        // and the rest after the colon is the local: "xmlns:p" has size 7, so its local is 7 - 6 =
        // 1 character at offset 6, and a bare "xmlns" has an empty one.
        d.qname = Keep(name);
        d.prefix = Str{d.qname.data, 5};
        d.local = name.size() > 5 ? Str{d.qname.data + 6, d.qname.size - 6} : Str{};
        n->set_name(&d);
        n->set_uri(KeepUri(value));
      } else {
        n->set_name(NameOf(name));
        n->set_value(Keep(value));
        // A default namespace does not apply to attributes, so one without a prefix keeps no URI.
        if (!n->name()->prefix.empty()) n->set_uri(KeepUri(NamespaceUri(*a)));
      }
      LinkAttribute(to, last, n);
    }
  }

  void Children(Node& from, TNode& to) {
    Ref<Node> child;
    for (Status s = from.GetFirstChild(child); s == kOk && child;) {
      int32_t type = 0;
      child->GetNodeType(type);
      // The cast relies on Kind having the same numbers as the node types of the interface.
      TNode* n = NewNode(static_cast<Kind>(type), &to);
      std::u16string name, value;
      bool isNull = false;
      child->GetNodeName(name);
      child->GetNodeValue(value, isNull);
      switch (n->kind) {
        case Kind::kElement:
          n->set_name(NameOf(name));
          n->set_uri(KeepUri(NamespaceUri(*child)));
          Attributes(*child, *n);
          Children(*child, *n);
          break;
        case Kind::kProcessingInstruction:
          n->set_name(NameOf(name));
          // The interface gives "" for no data too: the markup tells them apart.
          if (!isNull && !(value.empty() && HasNoData(*child, name))) n->set_value(Keep(value));
          break;
        case Kind::kEntityReference:
          n->set_name(NameOf(name));
          break;
        default:
          if (!isNull) n->set_value(Keep(value));
      }
      LinkChild(&to, n, nullptr);
      // The sibling goes into a Ref of its own, so that child still holds its node while it is
      // asked for the next one.
      Ref<Node> next;
      s = child->GetNextSibling(next);
      child = next;
    }
  }

  // Tells `<?pi?>` from a processing instruction with empty data by comparing the serialized text
  // with the bare target form, exactly.
  static bool HasNoData(Node& pi, const std::u16string& target) {
    std::string markup;
    EXPECT_EQ(engine::SerializeNode(&pi, markup), kOk);
    return markup == "<?" + platform::Utf16ToUtf8(target) + "?>";
  }

  Document& source_;
  std::unique_ptr<Tree> tree_ = Tree::Create();
  TNode* document_ = nullptr;
};

}  // namespace tvx::engine::native::test
