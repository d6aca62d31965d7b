/*
 * Takes one step from a node to a relative along libxml2's own links. Navigate first separates
 * namespace declarations, which are not NodeImpl objects, from nodes that Target can follow; the
 * raw node found is then wrapped by the document's Proxy. A step that leads nowhere gives kFalse
 * and an empty `found`.
 */
#include "libtarvex/engine/navigation.h"

#include <libxml/tree.h>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/namespace_attribute.h"

namespace tvx::engine {
namespace {

using detail::DocImpl;
using detail::NodeImpl;

bool HasChildren(const xmlNode* n) {
  return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE;
}
// libxml2 chains an element's attributes through next and prev, so without this test one attribute
// would appear as another's sibling.
bool HasSiblings(const xmlNode* n) {
  return n->type != XML_ATTRIBUTE_NODE && n->type != XML_DOCUMENT_NODE;
}

xmlNode* FirstElementFrom(xmlNode* n) {
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

xmlNode* Target(xmlNode* n, Step step) {
  switch (step) {
    case Step::kFirstChild: return HasChildren(n) ? n->children : nullptr;
    case Step::kLastChild: return HasChildren(n) ? n->last : nullptr;
    case Step::kNextSibling: return HasSiblings(n) ? n->next : nullptr;
    case Step::kPreviousSibling: return HasSiblings(n) ? n->prev : nullptr;
    case Step::kParent: return n->parent;
    case Step::kFirstChildElement: return HasChildren(n) ? FirstElementFrom(n->children) : nullptr;
    case Step::kNextSiblingElement: return HasSiblings(n) ? FirstElementFrom(n->next) : nullptr;
  }
  return nullptr;
}

}  // namespace

Status Navigate(Node* node, Step step, Ref<Node>& found) noexcept {
  found.reset();
  if (node == nullptr) return kInvalidArg;
  auto* impl = dynamic_cast<NodeImpl*>(node);
  if (impl == nullptr) {
    // A namespace declaration: only its element is reachable from it.
    if (step != Step::kParent) return kFalse;
    // Empty for a copied declaration or one removed from its element.
    found = detail::NamespaceAttributeElement(node);
    return found ? kOk : kFalse;
  }
  xmlNode* target = Target(impl->node(), step);
  if (target == nullptr) return kFalse;
  try {
    found = impl->doc().Proxy(target);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine
