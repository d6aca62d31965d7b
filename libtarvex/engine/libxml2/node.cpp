// NodeImpl: the DOM operations on one node.
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <memory>
#include <new>
#include <typeinfo>

#include "libtarvex/engine/declaration.h"
#include "libtarvex/engine/libxml2/deep_copy.h"
#include "libtarvex/engine/libxml2/depth_limit.h"
#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/error_capture.h"
#include "libtarvex/engine/libxml2/namespace_attribute.h"
#include "libtarvex/engine/libxml2/namespaces.h"
#include "libtarvex/engine/libxml2/xml_text.h"
#include "platform/utf.h"

namespace tvx::engine::detail {
namespace {

// Answers DOM reads and carries out DOM edits on a libxml2 tree, one handle per call. The tree
// belongs to a DocImpl: nodes reach callers through its Proxy and are moved with its Detach and
// Attach, while edits of values and declarations also call Touch on it. An edit checks its
// arguments first and then changes the tree; a node that leaves lives on as an orphan as long as
// it is referenced. The methods are noexcept, so those that may allocate catch what is thrown and
// report kOutOfMemory.
bool IsElement(const xmlNode* n) { return n->type == XML_ELEMENT_NODE; }
bool IsDocument(const xmlNode* n) { return n->type == XML_DOCUMENT_NODE; }
bool IsAttribute(const xmlNode* n) { return n->type == XML_ATTRIBUTE_NODE; }
bool HasChildList(const xmlNode* n) { return IsElement(n) || IsDocument(n); }

// libxml2 may leave a name or content null, and appending a null pointer to a std::string is
// undefined, so null becomes the empty string.
const char* Str(const xmlChar* s) { return s != nullptr ? reinterpret_cast<const char*>(s) : ""; }

// libxml2 keeps the prefix in the bound namespace, apart from the local name: prefix p and name
// item give p:item. A default namespace has a null prefix and adds nothing.
std::string QualifiedName(const xmlNode* n) {
  std::string name;
  if (n->ns != nullptr && n->ns->prefix != nullptr) {
    name = Str(n->ns->prefix);
    name += ':';
  }
  name += Str(n->name);
  return name;
}

// Concatenated text and CDATA below `root`, without recursion.
void AppendDescendantText(const xmlNode* root, std::string& out) {
  const xmlNode* cur = root->children;
  while (cur != nullptr) {
    if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
      out += Str(cur->content);
    } else if (IsElement(cur) && cur->children != nullptr) {
      // The walk goes down into elements alone. An entity reference's child pointer leads to the
      // entity's declaration, from where climbing by parent would not come back to `root`.
      cur = cur->children;
      continue;
    }
    while (cur != root && cur->next == nullptr) cur = cur->parent;
    // The climb is back at `root`, whose own siblings lie outside the subtree. With text x and an
    // element b holding y below `root`, the walk adds x, enters b, adds y, climbs to `root` and
    // ends with xy.
    if (cur == root) break;
    cur = cur->next;
  }
}

// A value may be split over several child nodes, so their contents are joined; an attribute
// without children has the empty value.
std::string AttributeValue(const xmlNode* attr) {
  std::string value;
  for (const xmlNode* t = attr->children; t != nullptr; t = t->next) value += Str(t->content);
  return value;
}

// Replaces an attribute's value by its text child holding `value` as it is
// (no entity parsing, unlike xmlNodeSetContent on attributes); an empty value
// has no child. A text child still referenced lives on as an orphan. Throws
// std::bad_alloc.
Status SetAttributeValue(xmlAttr* attr, const std::string& value) {
  // The new text is made before the old children go, so a failed allocation returns with the old
  // value in place. The guard owns the text until release() hands it to Attach.
  std::unique_ptr<xmlNode, void (*)(xmlNode*)> text(nullptr, xmlFreeNode);
  if (!value.empty()) {
    text.reset(xmlNewDocText(attr->doc, X(value)));
    if (!text) return kOutOfMemory;
  }
  DocImpl& d = *static_cast<DocImpl*>(attr->doc->_private);
  const bool isId = attr->atype == XML_ATTRIBUTE_ID;
  // The ID table is keyed by value, so the old entry leaves while the old value is still there and
  // the new one enters after the change. The flag is read beforehand because xmlRemoveID resets
  // the attribute's type.
  if (isId) xmlRemoveID(attr->doc, attr);
  auto* owner = reinterpret_cast<xmlNode*>(attr);
  while (xmlNode* child = owner->children) {
    d.Detach(child);
    d.DropIfUnreferenced(child);
  }
  if (text) d.Attach(text.release(), owner, nullptr);
  if (isId) xmlAddID(nullptr, attr->doc, X(value), attr);
  return kOk;
}

// The content kind of a character-data node.
text::Content ContentOf(xmlElementType type) {
  switch (type) {
    case XML_COMMENT_NODE: return text::Content::kComment;
    case XML_PI_NODE: return text::Content::kProcessingInstruction;
    // Text and CDATA, the other two kinds that PutText passes in.
    default: return text::Content::kText;
  }
}

// Matches the prefix and local name as written, not the namespace URI. An empty prefix finds only
// an attribute without one, so a search for id passes over p:id.
xmlAttr* FindAttribute(xmlNode* element, const std::string& prefix, const std::string& local) {
  for (xmlAttr* a = element->properties; a != nullptr; a = a->next) {
    if (!xmlStrEqual(a->name, X(local))) continue;
    const bool noPrefix = a->ns == nullptr || a->ns->prefix == nullptr;
    if (prefix.empty() ? noPrefix : (!noPrefix && xmlStrEqual(a->ns->prefix, X(prefix)))) {
      return a;
    }
  }
  return nullptr;
}

// Looks at the element's own declarations, not at those of its ancestors. The empty string stands
// for the default namespace, which libxml2 stores under a null prefix.
xmlNs* FindDeclaration(xmlNode* element, const std::string& prefix) {
  for (xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    if (prefix.empty() ? ns->prefix == nullptr : xmlStrEqual(ns->prefix, X(prefix))) return ns;
  }
  return nullptr;
}

const xmlChar* PrefixOrNull(const std::string& prefix) {
  return prefix.empty() ? nullptr : X(prefix);
}

// SetAttribute of "xmlns" or "xmlns:p": adds the declaration when the element
// has none for that prefix. Changing an existing binding, binding the default
// namespace away from the element's own, or a new binding that would take
// over names in its scope bound elsewhere would change the meaning of names
// already bound, so it is refused.
Status DeclareNamespace(xmlNode* element, const std::string& prefix, const std::string& uri) {
  if (!IsAcceptableBinding(PrefixOrNull(prefix), X(uri))) return kInvalidArg;
  if (xmlNs* existing = FindDeclaration(element, prefix)) {
    // Repeating a binding succeeds and adds nothing, which keeps a prefix from standing twice in
    // nsDef.
    return xmlStrEqual(existing->href, X(uri)) ? kOk : kFail;
  }
  if (prefix.empty()) {
    // An element in no namespace, or bound through a prefix, counts as having an empty default
    // here. So an element whose own default is urn:a takes only urn:a, and the others take only
    // the empty URI.
    const bool ownDefault = element->ns != nullptr && element->ns->prefix == nullptr;
    const std::string own = ownDefault ? Str(element->ns->href) : "";
    if (own != uri) return kFail;
  } else if (PrefixUsedInScope(element, X(prefix), X(uri))) {
    return kFail;
  }
  xmlNs* made = NewDeclaration(X(uri), PrefixOrNull(prefix));
  if (made == nullptr) return kOutOfMemory;
  // Goes to the tail because attribute maps index nsDef in list order: after declarations a and b,
  // a new c gets index 2 and the others keep theirs.
  xmlNs** tail = &element->nsDef;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = made;
  return kOk;
}

// RemoveAttribute of "xmlns" or "xmlns:p": a declaration that no name in its
// scope is written with goes; one that names use stays (kFail).
Status RemoveDeclaration(DocImpl& doc, xmlNode* element, const std::string& prefix) {
  xmlNs* ns = FindDeclaration(element, prefix);
  // Nothing to remove is a success, as it is for an ordinary attribute in RemoveAttribute.
  if (ns == nullptr) return kOk;
  if (PrefixUsedInScope(element, ns->prefix)) return kFail;
  // `link` is the pointer that leads to the current entry, so the head and later entries are
  // unlinked alike. The loop needs no null test, since FindDeclaration took `ns` from this very
  // list.
  xmlNs** link = &element->nsDef;
  while (*link != ns) link = &(*link)->next;
  *link = ns->next;
  DropRemovedDeclaration(ns);
  doc.Touch();
  return kOk;
}

// Checks that `child` may go below `parent` (replacing `replacing`, if any)
// and that the result stays a well-formed document.
Status CheckInsertion(xmlNode* parent, xmlNode* child, xmlNode* replacing) {
  // Null also arrives here for a handle that RawNode does not recognize.
  if (child == nullptr) return kInvalidArg;
  if (child->doc != parent->doc) return kInvalidArg;
  if (!HasChildList(parent)) return kFail;
  switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
      break;
    default:
      return kFail;
  }
  // Starts at `parent` itself, so putting a node below itself is refused as well as below one of
  // its descendants.
  for (xmlNode* up = parent; up != nullptr; up = up->parent) {
    if (up == child) return kFail;  // would become its own ancestor
  }
  if (IsElement(child)) {
    // The number of element levels that still fit below `parent`. If the limit were 10 and
    // `parent` stood on level 8, `room` would be 2: a subtree of two levels passes and one of
    // three fails.
    const int32_t room = kMaxElementDepth - ElementLevel(parent);
    if (SubtreeElementLevels(child, room) > room) return kFail;  // nests too deep
  }
  const bool declaration = child->type == XML_PI_NODE && xmlStrEqual(child->name, BAD_CAST "xml");
  if (declaration) {
    // Only ever the document's first child.
    if (!IsDocument(parent)) return kFail;
    // A declaration may replace the first child, go into an empty document, or be appended again
    // when it is the sole child. In a document with a comment and then the root, it may replace
    // the comment but not the root.
    xmlNode* first = parent->children;
    const bool firstPlace = replacing != nullptr ? replacing == first
                                                 : first == nullptr || (first == child && first->next == nullptr);
    if (!firstPlace) return kFail;
  }
  if (IsDocument(parent)) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
        child->type == XML_ENTITY_REF_NODE) {
      return kFail;
    }
    if (IsElement(child)) {
      for (xmlNode* c = parent->children; c != nullptr; c = c->next) {
        // `child` is passed over because appending the present root again merely moves it, and
        // `replacing` because it is about to leave. This lets one root element take the place of
        // another.
        if (IsElement(c) && c != child && c != replacing) return kFail;  // one root only
      }
    }
  }
  return kOk;
}

}  // namespace

// Gives null for a null handle and for other implementations of Node. The edits answer null with
// kInvalidArg before they read the tree.
xmlNode* RawNode(Node* node) noexcept {
  // NodeImpl is final: comparing the dynamic type is enough, and cheaper
  // than a dynamic_cast.
  if (node == nullptr || typeid(*node) != typeid(NodeImpl)) return nullptr;
  return static_cast<NodeImpl*>(node)->node();
}

void NodeImpl::Release() noexcept {
  // The proxy does not delete itself; the document decides what becomes of it. Nothing may use the
  // object after this call.
  if (--refs_ == 0) doc().ProxyGone(this);
}

void* NodeImpl::AllocateNear() noexcept { return doc().NearPool().Allocate(); }
// A block goes back to the pool of the document it came from, so doc() must still be usable when
// this runs.
void NodeImpl::FreeNear(void* block) noexcept { doc().NearPool().Free(block); }

// ---- names, types, values ----

Status NodeImpl::GetNodeName(std::u16string& name) noexcept {
  try {
    switch (node_->type) {
      case XML_ELEMENT_NODE:
      case XML_ATTRIBUTE_NODE:
        name = ToU16(QualifiedName(node_));
        return kOk;
      case XML_TEXT_NODE: name = u"#text"; return kOk;
      case XML_CDATA_SECTION_NODE: name = u"#cdata-section"; return kOk;
      case XML_COMMENT_NODE: name = u"#comment"; return kOk;
      case XML_DOCUMENT_NODE: name = u"#document"; return kOk;
      case XML_PI_NODE:
      case XML_ENTITY_REF_NODE: name = ToU16(node_->name); return kOk;
      default: return kFail;
    }
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::GetNodeType(int32_t& type) noexcept {
  switch (node_->type) {
    case XML_ELEMENT_NODE: type = kElementNode; return kOk;
    case XML_ATTRIBUTE_NODE: type = kAttributeNode; return kOk;
    case XML_TEXT_NODE: type = kTextNode; return kOk;
    case XML_CDATA_SECTION_NODE: type = kCDataNode; return kOk;
    case XML_ENTITY_REF_NODE: type = kEntityReferenceNode; return kOk;
    case XML_PI_NODE: type = kProcessingInstructionNode; return kOk;
    case XML_COMMENT_NODE: type = kCommentNode; return kOk;
    case XML_DOCUMENT_NODE: type = kDocumentNode; return kOk;
    // `type` keeps its former value in this case.
    default: return kFail;
  }
}

Status NodeImpl::GetNodeValue(std::u16string& value, bool& isNull) noexcept {
  try {
    value.clear();
    // An element or document has no value of its own in the DOM; `isNull` tells that apart from a
    // value that is empty.
    isNull = HasChildList(node_);
    if (isNull) return kOk;
    value = IsAttribute(node_) ? ToU16(AttributeValue(node_)) : ToU16(node_->content);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::GetText(std::u16string& text) noexcept {
  try {
    if (IsAttribute(node_)) {
      text = ToU16(AttributeValue(node_));
    } else if (HasChildList(node_)) {
      // Comments and processing instructions below the node add nothing to this text, though each
      // gives its own content when asked directly.
      std::string all;
      AppendDescendantText(node_, all);
      text = ToU16(all);
    } else {
      text = ToU16(node_->content);
    }
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::PutText(const char16_t* text) noexcept {
  try {
    const std::string value = ToUtf8(text);
    DocImpl& d = doc();
    switch (node_->type) {
      case XML_ELEMENT_NODE: {
        if (!IsXmlChars(value)) return kInvalidArg;
        xmlNode* replacement = nullptr;
        if (!value.empty()) {
          replacement = xmlNewDocText(node_->doc, X(value));
          if (replacement == nullptr) return kOutOfMemory;
          // The replacement is registered as an orphan while the old children are still in place,
          // so a throw here leaves the tree as it was. Until the document has adopted the node,
          // this method must free it.
          try {
            d.AdoptOrphan(replacement);
          } catch (...) {
            xmlFreeNode(replacement);
            throw;
          }
        }
        // Children still referenced live on as orphans.
        while (xmlNode* child = node_->children) {
          d.Detach(child);
          d.DropIfUnreferenced(child);
        }
        // Attached after the loop, which would otherwise detach the replacement along with the old
        // children. An empty value leaves the element without children.
        if (replacement != nullptr) d.Attach(replacement, node_, nullptr);
        d.Touch();
        return kOk;
      }
      case XML_ATTRIBUTE_NODE:
        return PutValue(text);
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        if (!text::IsAcceptableContent(ContentOf(node_->type), value)) return kInvalidArg;
        // The XML declaration is held as a processing instruction named xml, so its data must also
        // parse as declaration data, beyond the check for ordinary instructions.
        if (node_->type == XML_PI_NODE && xmlStrEqual(node_->name, BAD_CAST "xml") &&
            !ParseDeclarationData(value, nullptr)) {
          return kInvalidArg;
        }
        // For these kinds libxml2 stores the string as it is. It would parse entity references for
        // elements and attributes, which have their own branches above.
        xmlNodeSetContent(node_, X(value));
        d.Touch();
        return kOk;
      default:
        return kFail;
    }
  } catch (...) {
    return kOutOfMemory;
  }
}

// ---- navigation ----

namespace {
// `out` is cleared first, so an earlier handle does not survive a call that finds nothing. A null
// node means there is no such neighbour, which is kFalse and not an error.
Status Give(DocImpl& d, xmlNode* n, Ref<Node>& out) noexcept {
  out.reset();
  if (n == nullptr) return kFalse;
  try {
    out = d.Proxy(n);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}
}  // namespace

// libxml2 links an attribute to its element by `parent` and to the following attribute by `next`.
// The DOM shows neither link, so this method and the sibling walks answer kFalse for attributes.
Status NodeImpl::GetParentNode(Ref<Node>& parent) noexcept {
  return Give(doc(), IsAttribute(node_) ? nullptr : node_->parent, parent);
}

Status NodeImpl::GetFirstChild(Ref<Node>& child) noexcept {
  return Give(doc(), HasChildList(node_) ? node_->children : nullptr, child);
}

Status NodeImpl::GetNextSibling(Ref<Node>& sibling) noexcept {
  const bool none = IsAttribute(node_) || IsDocument(node_);
  return Give(doc(), none ? nullptr : node_->next, sibling);
}

namespace {

// Kinds that the element walks pass over.
bool IsSkippedByElementWalks(const xmlNode* n) {
  switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
      return true;
    // Kinds not listed, such as a DTD node, are not skipped: GetNextElementSibling stops at one,
    // and GetChildElements gives up with kFalse.
    default:
      return false;
  }
}

}  // namespace

Status NodeImpl::GetNextElementSibling(Ref<Node>& sibling) noexcept {
  const bool none = IsAttribute(node_) || IsDocument(node_);
  xmlNode* next = none ? nullptr : node_->next;
  while (next != nullptr && IsSkippedByElementWalks(next)) next = next->next;
  return Give(doc(), next, sibling);
}

// Counting goes on past `limit`, so the caller learns the full number even when no elements are
// handed out: with a limit of 2 and five child elements, `count` is 5 and the vector is empty. A
// null `elements` asks for the count alone.
Status NodeImpl::GetChildElements(std::vector<Ref<Node>>* elements, uint64_t limit,
                                  uint64_t& count) noexcept {
  count = 0;
  if (elements != nullptr) elements->clear();
  if (!HasChildList(node_)) return kOk;
  try {
    DocImpl& d = doc();
    for (xmlNode* c = node_->children; c != nullptr; c = c->next) {
      if (IsSkippedByElementWalks(c)) continue;
      if (!IsElement(c)) {
        if (elements != nullptr) elements->clear();
        count = 0;
        return kFalse;
      }
      ++count;
      if (elements == nullptr) continue;
      if (count <= limit) {
        elements->push_back(d.Proxy(c));
      } else if (!elements->empty()) {
        elements->clear();  // too many: none is handed out
      }
    }
    return kOk;
  } catch (...) {
    if (elements != nullptr) elements->clear();
    return kOutOfMemory;
  }
}

Status NodeImpl::GetChildNodes(Ref<NodeList>& children) noexcept {
  try {
    // The list holds a reference to this node, so it may outlive the caller's handle, and it reads
    // the tree when asked instead of copying the children now.
    children = MakeChildList(Ref<Node>(this));
    return kOk;
  } catch (...) {
    children.reset();
    return kOutOfMemory;
  }
}

Status NodeImpl::GetAttributes(Ref<NamedNodeMap>& attributes) noexcept {
  attributes.reset();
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
  return detail::ElementLevel(IsAttribute(node_) ? node_->parent : node_);
}

// ---- edits ----

Status NodeImpl::AppendChild(Node* newChild, Ref<Node>& appended) noexcept {
  appended.reset();
  xmlNode* child = RawNode(newChild);
  if (const Status s = CheckInsertion(node_, child, nullptr); Failed(s)) return s;
  try {
    DocImpl& d = doc();
    // A node can be linked in one place only, so it leaves its old place first. Appending a node
    // that is already a child therefore moves it to the end.
    d.Detach(child);
    d.Attach(child, node_, nullptr);
    appended = d.Proxy(child);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::RemoveChild(Node* child, Ref<Node>& removed) noexcept {
  removed.reset();
  xmlNode* old = RawNode(child);
  // An attribute's `parent` is its element too, so the parent test alone would let attributes
  // through.
  if (old == nullptr || old->parent != node_ || IsAttribute(old)) return kInvalidArg;
  try {
    DocImpl& d = doc();
    // The handle is made before the node is detached: if that throws, the tree has not changed,
    // and the node is referenced by the time it becomes an orphan.
    removed = d.Proxy(old);
    d.Detach(old);
    return kOk;
  } catch (...) {
    removed.reset();
    return kOutOfMemory;
  }
}

Status NodeImpl::RemoveFromParent() noexcept {
  if (IsAttribute(node_) || node_->parent == nullptr) return kFalse;
  try {
    doc().Detach(node_);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::ReplaceChild(Node* newChild, Node* oldChild, Ref<Node>& removed) noexcept {
  removed.reset();
  xmlNode* fresh = RawNode(newChild);
  xmlNode* old = RawNode(oldChild);
  if (fresh == nullptr || old == nullptr || old->parent != node_ || IsAttribute(old)) {
    return kInvalidArg;
  }
  try {
    DocImpl& d = doc();
    // Replacing a node by itself changes nothing. Going on would detach `old` and then use it to
    // mark the place for the insertion.
    if (fresh == old) {
      removed = d.Proxy(old);
      return kOk;
    }
    if (const Status s = CheckInsertion(node_, fresh, old); Failed(s)) return s;
    // Every allocation comes first, so that running out of memory leaves the
    // tree as it was (and quietly: the status tells).
    ScopedErrorCapture quiet;
    removed = d.Proxy(old);
    DocImpl::DetachPlan freshPlan(d), oldPlan(d);
    d.PrepareDetach(fresh, freshPlan);
    d.PrepareDetach(old, oldPlan);
    // `fresh` leaves its former place first, and `old` stays until the end because it marks where
    // `fresh` goes. With children a, b, c and b replaced by c, the first commit leaves a, b and
    // the last one leaves a, c.
    d.CommitDetach(freshPlan);
    d.Attach(fresh, node_, old);
    d.CommitDetach(oldPlan);
    return kOk;
  } catch (...) {
    removed.reset();
    return kOutOfMemory;
  }
}

namespace {
// An attribute with its text children.
void ClearAttributePrivate(xmlNode* attr) {
  attr->_private = nullptr;
  for (xmlNode* t = attr->children; t != nullptr; t = t->next) t->_private = nullptr;
}

// libxml2 copies must not carry proxy pointers over.
void ClearPrivate(xmlNode* root) {
  if (IsAttribute(root)) return ClearAttributePrivate(root);
  xmlNode* cur = root;
  for (;;) {
    cur->_private = nullptr;
    if (IsElement(cur)) {
      // Attributes hang on their own list and not among the children, so the walk over children
      // would miss them.
      for (xmlAttr* a = cur->properties; a != nullptr; a = a->next) {
        // xmlAttr begins with the same fields as xmlNode, among them `_private`, `type` and
        // `children`, which is what this cast relies on.
        ClearAttributePrivate(reinterpret_cast<xmlNode*>(a));
      }
      if (cur->children != nullptr) {
        cur = cur->children;
        continue;
      }
    }
    while (cur != root && cur->next == nullptr) cur = cur->parent;
    if (cur == root) return;
    cur = cur->next;
  }
}
}  // namespace

Status NodeImpl::CloneNode(bool deep, Ref<Node>& copy) noexcept {
  copy.reset();
  if (IsDocument(node_)) return kFail;
  try {
    DocImpl& d = doc();
    xmlNode* made = nullptr;
    if (IsAttribute(node_)) {
      xmlAttr* attr = xmlCopyProp(nullptr, reinterpret_cast<xmlAttr*>(node_));
      if (attr != nullptr && node_->ns != nullptr) {
        // Without a target element xmlCopyProp leaves the copy in no namespace, so it is bound
        // here. The xml namespace belongs to the document and can be shared; another declaration
        // belongs to an element that the copy may outlive, so it goes through KeepNamespace.
        attr->ns = xmlStrEqual(node_->ns->prefix, BAD_CAST "xml") ? node_->ns
                                                                  : d.KeepNamespace(node_->ns);
      }
      made = reinterpret_cast<xmlNode*>(attr);
    } else {
      made = CopySubtree(node_, node_->doc, deep);
    }
    if (made == nullptr) return kOutOfMemory;
    ClearPrivate(made);
    // Until the document has adopted the copy nothing else refers to it, so a throw must free it
    // here.
    try {
      d.AdoptOrphan(made);
    } catch (...) {
      xmlFreeNode(made);
      throw;
    }
    copy = d.Proxy(made);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

// ---- element interface ----

Status NodeImpl::QueryElement() noexcept { return IsElement(node_) ? kOk : kNoInterface; }

Status NodeImpl::SetAttribute(const char16_t* name, const char16_t* value) noexcept {
  if (!IsElement(node_)) return kNoInterface;
  if (name == nullptr) return kInvalidArg;
  try {
    const std::string qname = ToUtf8(name);
    const std::string text = ToUtf8(value);
    if (!IsQName(qname) || !IsXmlChars(text)) return kInvalidArg;
    std::string prefix, local;
    SplitQName(qname, prefix, local);
    DocImpl& d = doc();
    // libxml2 keeps namespace declarations apart from attributes, so these names take another
    // path. A bare xmlns has no prefix and means the default namespace, while xmlns:p declares p.
    if (qname == "xmlns" || prefix == "xmlns") {
      const Status s = DeclareNamespace(node_, prefix.empty() ? std::string() : local, text);
      if (!Failed(s)) d.Touch();
      return s;
    }
    if (xmlAttr* existing = FindAttribute(node_, prefix, local)) {
      const Status s = SetAttributeValue(existing, text);
      d.Touch();
      return s;
    }
    // Stays null for a name without prefix: such an attribute is in no namespace, even where a
    // default one is in force.
    xmlNs* ns = nullptr;
    if (!prefix.empty()) {
      // Searches the element and then its ancestors, so the prefix may be declared further out.
      ns = xmlSearchNs(node_->doc, node_, X(prefix));
      if (ns == nullptr) return kInvalidArg;  // undeclared prefix
      // FindAttribute compared prefixes, so the URIs are compared here. With p and q both bound to
      // urn:a and p:id present, adding q:id is refused, because XML namespaces forbid two
      // attributes with one expanded name.
      for (xmlAttr* a = node_->properties; a != nullptr; a = a->next) {
        if (a->ns != nullptr && xmlStrEqual(a->name, X(local)) && xmlStrEqual(a->ns->href, ns->href)) {
          return kFail;  // same expanded name under another prefix
        }
      }
    }
    // The value is taken as plain text, so an ampersand in it needs no escaping.
    if (xmlNewNsProp(node_, ns, X(local), X(text)) == nullptr) return kOutOfMemory;
    d.Touch();
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::RemoveAttribute(const char16_t* name) noexcept {
  if (!IsElement(node_)) return kNoInterface;
  if (name == nullptr) return kInvalidArg;
  try {
    const std::string qname = ToUtf8(name);
    if (platform::HasUnpairedSurrogate(name)) return kInvalidArg;  // no such name can be held
    std::string prefix, local;
    SplitQName(qname, prefix, local);
    if (qname == "xmlns" || prefix == "xmlns") {
      return RemoveDeclaration(doc(), node_, prefix.empty() ? std::string() : local);
    }
    xmlAttr* attr = FindAttribute(node_, prefix, local);
    if (attr == nullptr) return kOk;
    DocImpl& d = doc();
    auto* raw = reinterpret_cast<xmlNode*>(attr);
    d.Detach(raw);
    // An attribute that a caller still holds stays alive as an orphan.
    d.DropIfUnreferenced(raw);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

// ---- attribute interface ----

Status NodeImpl::QueryAttribute() noexcept { return IsAttribute(node_) ? kOk : kNoInterface; }

Status NodeImpl::PutValue(const char16_t* value) noexcept {
  if (!IsAttribute(node_)) return kNoInterface;
  try {
    const std::string text = ToUtf8(value);
    // Checked before the old value is touched, so a refused value leaves the attribute as it was.
    if (!IsXmlChars(text)) return kInvalidArg;
    const Status s = SetAttributeValue(reinterpret_cast<xmlAttr*>(node_), text);
    doc().Touch();
    return s;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept {
  return doc().Select(node_, xpath, result);
}

}  // namespace tvx::engine::detail
