// A namespace declaration as an attribute node: named "xmlns" or "xmlns:p",
// valued with the URI, without a parent. It is an XPath result only as the
// context node of an expression evaluated from it (".", self::node()); the
// XPath data model has no such attributes otherwise. Its value can change
// only while no name in its scope is written with its prefix.
#include "libtarvex/engine/libxml2/namespace_attribute.h"

#include <new>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/namespaces.h"
#include "libtarvex/engine/libxml2/xml_text.h"

namespace tvx::engine::detail {
namespace {

// A list with one more node at a given place.
class WithOneMore final : public NodeList {
 public:
  WithOneMore(Ref<NodeList> list, Ref<Node> extra, int64_t at) noexcept
      : list_(std::move(list)), extra_(std::move(extra)), at_(at) {}
  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override {
    if (--refs_ == 0) delete this;
  }
  Status GetLength(int64_t& length) noexcept override {
    const Status s = list_->GetLength(length);
    if (!Failed(s)) ++length;
    return s;
  }
  Status GetItem(int64_t index, Ref<Node>& item) noexcept override {
    if (index == at_) {
      item = extra_;
      return kOk;
    }
    return list_->GetItem(index > at_ ? index - 1 : index, item);
  }

 private:
  Ref<NodeList> list_;
  Ref<Node> extra_;
  int64_t at_;
  uint32_t refs_ = 1;
};

class NamespaceAttributeImpl final : public Node {
 public:
  // `owned`: the declaration belongs to this object (a copy, or one taken out
  // of its element), which frees it.
  NamespaceAttributeImpl(Ref<Node> owner, xmlNs* ns, DocImpl& doc, bool owned) noexcept
      : owner_(std::move(owner)), doc_(&doc), ns_(ns), owned_(owned) {}
  ~NamespaceAttributeImpl() override {
    if (owned_) {
      Doc().Touch();  // the address may come back for another node
      xmlFreeNs(ns_);
    } else {
      ns_->_private = nullptr;
    }
  }

  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override {
    if (--refs_ == 0) delete this;
  }

  // The element, while the declaration is on it.
  Ref<Node> OwnerElement() const noexcept { return owned_ ? Ref<Node>() : owner_; }

  // Called when the declaration leaves its element.
  void TakeOwnership() noexcept { owned_ = true; }

  Status GetNodeName(std::u16string& name) noexcept override {
    try {
      name = u"xmlns";
      if (ns_->prefix != nullptr) name += u":" + ToU16(ns_->prefix);
      return kOk;
    } catch (...) {
      return kOutOfMemory;
    }
  }
  Status GetNodeType(int32_t& type) noexcept override {
    type = kAttributeNode;
    return kOk;
  }
  Status GetNodeValue(std::u16string& value, bool& isNull) noexcept override {
    isNull = false;
    return GetText(value);
  }
  Status GetText(std::u16string& text) noexcept override {
    try {
      text = ToU16(ns_->href);
      return kOk;
    } catch (...) {
      return kOutOfMemory;
    }
  }
  Status PutText(const char16_t* text) noexcept override { return PutValue(text); }

  Status GetParentNode(Ref<Node>& parent) noexcept override { return None(parent); }
  Status GetFirstChild(Ref<Node>& child) noexcept override { return None(child); }
  Status GetNextSibling(Ref<Node>& sibling) noexcept override { return None(sibling); }
  Status GetChildNodes(Ref<NodeList>& children) noexcept override {
    try {
      children = MakeSnapshotList(Doc(), std::make_shared<const std::vector<xmlNode*>>());
      return kOk;
    } catch (...) {
      children.reset();
      return kOutOfMemory;
    }
  }
  Status GetAttributes(Ref<NamedNodeMap>& attributes) noexcept override {
    attributes.reset();
    return kFalse;
  }
  Status GetOwnerDocument(Ref<Document>& document) noexcept override {
    document = doc_;
    return kOk;
  }

  // An attribute takes no children.
  Status AppendChild(Node*, Ref<Node>& appended) noexcept override {
    appended.reset();
    return kFail;
  }
  Status RemoveChild(Node*, Ref<Node>& removed) noexcept override {
    removed.reset();
    return kInvalidArg;
  }
  Status ReplaceChild(Node*, Node*, Ref<Node>& removed) noexcept override {
    removed.reset();
    return kInvalidArg;
  }
  Status CloneNode(bool, Ref<Node>& copy) noexcept override {
    copy.reset();
    xmlNs* made = NewDeclaration(ns_->href, ns_->prefix);
    if (made == nullptr) return kOutOfMemory;
    auto* clone = new (std::nothrow) NamespaceAttributeImpl(Ref<Node>(), made, Doc(), true);
    if (clone == nullptr) {
      xmlFreeNs(made);
      return kOutOfMemory;
    }
    copy = Ref<Node>(clone, false);
    return kOk;
  }

  Status AppendElement(const char16_t*, const char16_t*, const NamespaceBinding*, size_t,
                       Ref<Node>& element) noexcept override {
    element.reset();
    return kNoInterface;
  }

  Status QueryElement() noexcept override { return kNoInterface; }
  Status SetAttribute(const char16_t*, const char16_t*) noexcept override { return kNoInterface; }
  Status RemoveAttribute(const char16_t*) noexcept override { return kNoInterface; }

  Status QueryAttribute() noexcept override { return kOk; }

  Status PutValue(const char16_t* value) noexcept override {
    try {
      const std::string uri = ToUtf8(value);
      if (xmlStrEqual(ns_->href, X(uri))) return kOk;
      if (!IsXmlChars(uri) || !IsAcceptableBinding(ns_->prefix, X(uri))) return kInvalidArg;
      // Names bound by this declaration would change their namespace.
      if (!owned_ && PrefixUsedInScope(Element(), ns_->prefix)) return kFail;
      xmlChar* copy = xmlStrdup(X(uri));
      if (copy == nullptr) return kOutOfMemory;
      xmlFree(const_cast<xmlChar*>(ns_->href));
      ns_->href = copy;
      Doc().Touch();
      return kOk;
    } catch (...) {
      return kOutOfMemory;
    }
  }

  // A declaration stands on its element's level.
  int32_t ElementLevel() noexcept override { return owner_ ? owner_->ElementLevel() : 0; }

  // XPath from a namespace node: ".." gives the owner element while the
  // declaration is on it; "." and self::node() give this declaration, which
  // is the only namespace node ever in a result.
  Status SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept override {
    xmlNs probe{};
    probe.type = XML_NAMESPACE_DECL;
    probe.href = ns_->href;
    probe.prefix = ns_->prefix;
    probe.next = owned_ ? nullptr : reinterpret_cast<xmlNs*>(Element());
    xmlDoc* xml = owned_ ? Doc().xml() : Element()->doc;
    int64_t selfAt = -1;
    const Status s =
        Doc().SelectFrom(xml, reinterpret_cast<xmlNode*>(&probe), ns_, xpath, result, &selfAt);
    if (Failed(s) || selfAt < 0) return s;
    try {
      result = Ref<NodeList>(new WithOneMore(std::move(result), Ref<Node>(this), selfAt), false);
      return kOk;
    } catch (...) {
      result.reset();
      return kOutOfMemory;
    }
  }

 private:
  static Status None(Ref<Node>& out) noexcept {
    out.reset();
    return kFalse;
  }
  DocImpl& Doc() const noexcept { return *static_cast<DocImpl*>(doc_.get()); }
  xmlNode* Element() const noexcept { return static_cast<NodeImpl*>(owner_.get())->node(); }

  Ref<Node> owner_;  // empty for a copy
  Ref<Document> doc_;
  xmlNs* ns_;
  bool owned_;
  uint32_t refs_ = 1;
};

}  // namespace

Ref<Node> NamespaceAttribute(Ref<Node> owner, xmlNs* ns) {
  if (ns->_private != nullptr) return Ref<Node>(static_cast<NamespaceAttributeImpl*>(ns->_private));
  DocImpl& doc = static_cast<NodeImpl*>(owner.get())->doc();
  auto* proxy = new NamespaceAttributeImpl(std::move(owner), ns, doc, false);
  ns->_private = proxy;
  return Ref<Node>(proxy, false);
}

Ref<Node> NamespaceAttributeElement(Node* node) noexcept {
  auto* declaration = dynamic_cast<NamespaceAttributeImpl*>(node);
  return declaration != nullptr ? declaration->OwnerElement() : Ref<Node>();
}

void DropRemovedDeclaration(xmlNs* ns) noexcept {
  ns->next = nullptr;
  if (ns->_private != nullptr) {
    static_cast<NamespaceAttributeImpl*>(ns->_private)->TakeOwnership();
  } else {
    xmlFreeNs(ns);
  }
}

}  // namespace tvx::engine::detail
