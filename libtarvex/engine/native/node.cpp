// NodeImpl: the reads of one node (names, types, values, navigation, lists)
// and its proxy's lifetime.
#include <new>
#include <string>
#include <typeinfo>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/utf16_out.h"

namespace tvx::engine::native {
namespace {

// Implements the read side of a node's proxy: each method looks at the kind of the tree node
// behind it and copies out text or hands out proxies of related nodes. Text is kept in UTF-8 and
// converted to UTF-16 on the way out. Nodes are reached through the tree, which supplies the
// proxies, and document-wide services such as queries go through the owning document. Exceptions
// from allocation are caught in the methods that build strings or lists and come back as
// kOutOfMemory.
constexpr size_t kProxyReadAhead = 16;  // nodes

// Concatenated text and CDATA below `root`, without recursion.
void AppendDescendantText(const TNode* root, std::string& out) {
  // For <a>x<b>y</b>z</a> with root a, the walk takes x, goes down into b for y, climbs back to b,
  // moves on to z, then climbs to a and stops, giving "xyz".
  const TNode* cur = root->first();
  while (cur != nullptr) {
    if (cur->kind == Kind::kText || cur->kind == Kind::kCData) {
      out.append(cur->value().data != nullptr ? cur->value().data : "", cur->value().size);
    } else if (IsElement(cur) && cur->first() != nullptr) {
      cur = cur->first();
      continue;
    }
    while (cur != root && cur->next() == nullptr) cur = cur->parent();
    // This test comes before the step to next(), so the siblings of root never add their text.
    if (cur == root) break;
    cur = cur->next();
  }
}

// The value callers see: a declaration's is its URI.
Str ValueOf(const TNode* n) noexcept { return n->kind == Kind::kNamespace ? n->uri() : n->value(); }

}  // namespace

// Null and foreign nodes both give null here, so a caller that must tell them apart tests the
// pointer itself, as Navigate does.
NodeImpl* NativeNode(Node* node) noexcept {
  // NodeImpl is final: comparing the dynamic type is enough, and cheaper
  // than a dynamic_cast.
  if (node == nullptr || typeid(*node) != typeid(NodeImpl)) return nullptr;
  return static_cast<NodeImpl*>(node);
}

// The last reference hands the proxy to its tree instead of deleting it here, and nothing in this
// method reads the proxy after that call.
void NodeImpl::Release() noexcept {
  if (--refs_ == 0) tree_->ProxyGone(this);
}

void* NodeImpl::AllocateNear() noexcept { return doc().NearPool().Allocate(); }
void NodeImpl::FreeNear(void* block) noexcept { doc().NearPool().Free(block); }

// ---- names, types, values ----

Status NodeImpl::GetNodeName(std::u16string& name) noexcept {
  try {
    switch (node_->kind) {
      case Kind::kElement:
      case Kind::kAttribute:
      case Kind::kProcessingInstruction:
      case Kind::kEntityReference:
        AssignUtf16(name, node_->name()->qname.view());
        return kOk;
      case Kind::kNamespace: {
        // A declaration's name holds the declared prefix as its local part: "p" comes out as
        // "xmlns:p", and an empty prefix as plain "xmlns".
        const std::string_view prefix = node_->name()->local.view();
        AssignUtf16(name, prefix);
        name.insert(0, prefix.empty() ? u"xmlns" : u"xmlns:");
        return kOk;
      }
      case Kind::kText: name = u"#text"; return kOk;
      case Kind::kCData: name = u"#cdata-section"; return kOk;
      case Kind::kComment: name = u"#comment"; return kOk;
      case Kind::kDocument: name = u"#document"; return kOk;
    }
    return kFail;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::GetNodeType(int32_t& type) noexcept {
  // A declaration passes for an attribute. Other kinds are returned as their own number, so the
  // values of Kind must stay equal to the interface's node types.
  type = node_->kind == Kind::kNamespace ? kAttributeNode : static_cast<int32_t>(node_->kind);
  return kOk;
}

Status NodeImpl::GetNodeValue(std::u16string& value, bool& isNull) noexcept {
  try {
    value.clear();
    // A node with a child list reports null and an empty string; other nodes are not null even
    // when their value is empty.
    isNull = HasChildList(node_);
    if (!isNull) AssignUtf16(value, ValueOf(node_).view());
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::GetText(std::u16string& text) noexcept {
  try {
    if (HasChildList(node_)) {
      // Comments, processing instructions and entity references below the node add nothing. The
      // pieces are joined in UTF-8 and converted once at the end.
      std::string all;
      AppendDescendantText(node_, all);
      AssignUtf16(text, all);
    } else {
      AssignUtf16(text, ValueOf(node_).view());
    }
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

// ---- navigation ----

Status NodeImpl::GetParentNode(Ref<Node>& parent) noexcept {
  // The tree links an attribute to its element, but this method hides that link and answers null.
  // Navigate's kParent step does return the element.
  return tree_->Give(IsAttribute(node_) ? nullptr : node_->parent(), parent);
}

Status NodeImpl::GetFirstChild(Ref<Node>& child) noexcept {
  return tree_->Give(HasChildList(node_) ? node_->first() : nullptr, child);
}

Status NodeImpl::GetNextSibling(Ref<Node>& sibling) noexcept {
  const bool none = IsAttribute(node_) || IsDocument(node_);
  return tree_->Give(none ? nullptr : node_->next(), sibling);
}

Status NodeImpl::GetNextElementSibling(Ref<Node>& sibling) noexcept {
  const bool none = IsAttribute(node_) || IsDocument(node_);
  TNode* next = none ? nullptr : node_->next();
  while (next != nullptr && IsSkippedByElementWalks(next)) next = next->next();
  return tree_->Give(next, sibling);
}

Status NodeImpl::GetChildElements(std::vector<Ref<Node>>* elements, uint64_t limit,
                                  uint64_t& count) noexcept {
  // Both outputs are reset before the first return, so no path leaves a caller's earlier results
  // in place.
  count = 0;
  if (elements != nullptr) elements->clear();
  // A declaration answers as the interface's default does: the caller walks
  // its (empty) child list.
  if (node_->kind == Kind::kNamespace) return kFalse;
  if (!HasChildList(node_)) return kOk;
  try {
    // A size query keeps its listing for the fill that follows it.
    const std::vector<TNode*>* listed = tree_->ChildElements(node_, elements == nullptr);
    // Without a listing the answer is the same kFalse as for a declaration, which leaves the walk
    // to the caller.
    if (listed == nullptr) return kFalse;
    count = listed->size();
    // The count still tells the full number: 10 children with a limit of 4 give kOk, a count of 10
    // and an empty vector. Callers must therefore compare count with their limit.
    if (elements == nullptr || count > limit) return kOk;  // too many: none is handed out
    // Room for all the references is made first, so push_back does not reallocate inside the loop.
    elements->reserve(listed->size());
    const size_t n = listed->size();
    for (size_t i = 0; i < n; ++i) {
      // Each node's proxy field is read and written: ask for nodes ahead.
      if (i + kProxyReadAhead < n) __builtin_prefetch((*listed)[i + kProxyReadAhead]);
      elements->push_back(tree_->Proxy((*listed)[i]));
    }
    return kOk;
  } catch (...) {
    // A failure part way must not show a partial list: clearing drops the references already
    // taken.
    if (elements != nullptr) elements->clear();
    count = 0;
    return kOutOfMemory;
  }
}

Status NodeImpl::GetChildNodes(Ref<NodeList>& children) noexcept {
  try {
    children = MakeChildList(Ref<Node>(this));
    return kOk;
  } catch (...) {
    children.reset();
    return kOutOfMemory;
  }
}

Status NodeImpl::GetAttributes(Ref<NamedNodeMap>& attributes) noexcept {
  attributes.reset();
  // Only elements have an attribute map; other nodes answer kFalse with a null map, which is not
  // an error.
  if (!IsElement(node_)) return kFalse;
  try {
    attributes = MakeAttributeMap(Ref<Node>(this));
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::GetOwnerDocument(Ref<Document>& document) noexcept {
  document.reset();
  if (IsDocument(node_)) return kFalse;  // as in the DOM
  document = Ref<Document>(&doc());
  return kOk;
}

int32_t NodeImpl::ElementLevel() noexcept {
  // An attribute stands on its element's level.
  int32_t level = 0;
  // The node itself counts when it is an element. In a document <a><b x="1">t</b></a>, a is on
  // level 1, while b, x and t are all on level 2; the document node is on level 0.
  for (const TNode* n = IsAttribute(node_) ? node_->parent() : node_; n != nullptr; n = n->parent()) {
    if (IsElement(n)) ++level;
  }
  return level;
}

Status NodeImpl::QueryElement() noexcept { return IsElement(node_) ? kOk : kNoInterface; }
Status NodeImpl::QueryAttribute() noexcept { return IsAttribute(node_) ? kOk : kNoInterface; }

Status NodeImpl::SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept {
  // The query runs with this node as its context and in the node's own tree, which is passed along
  // rather than looked up from the document.
  return doc().Select(*tree_, node_, xpath, result);
}

}  // namespace tvx::engine::native
