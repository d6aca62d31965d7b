// NodeImpl::AppendElement: a new child element whose namespace comes from its
// own declarations or from the scope it is made in.
#include <libxml/tree.h>

#include <memory>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/namespaces.h"
#include "libtarvex/engine/libxml2/xml_text.h"

namespace tvx::engine::detail {
namespace {

// xmlFreeNode also frees the declarations linked on the node, so an early return or an exception
// leaves nothing of a half-built element behind.
struct NodeDeleter {
  void operator()(xmlNode* n) const noexcept { xmlFreeNode(n); }
};

// libxml2 marks the default namespace by a null prefix, not by an empty string.
const xmlChar* PrefixOrNull(const std::string& prefix) {
  return prefix.empty() ? nullptr : X(prefix);
}

// Looks at the element's own declarations only, not at those of its ancestors.
xmlNs* OwnDeclaration(xmlNode* element, const std::string& prefix) {
  for (xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    if (prefix.empty() ? ns->prefix == nullptr : xmlStrEqual(ns->prefix, X(prefix))) return ns;
  }
  return nullptr;
}

// Links a new declaration last on `element`; null when memory runs out.
xmlNs* Declare(xmlNode* element, const std::string& uri, const std::string& prefix) {
  xmlNs* made = NewDeclaration(X(uri), PrefixOrNull(prefix));
  if (made == nullptr) return nullptr;
  // Appending at the tail keeps the declarations in the caller's order.
  xmlNs** tail = &element->nsDef;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = made;
  return made;
}

// A binding with an empty URI (xmlns="") puts names in no namespace.
xmlNs* Binding(xmlNs* ns) { return ns != nullptr && ns->href != nullptr && *ns->href ? ns : nullptr; }

}  // namespace

// Builds and checks the element outside the tree, settles its namespace, and links it only as the
// last step, so a refused argument leaves the tree unchanged.
Status NodeImpl::AppendElement(const char16_t* qname, const char16_t* nsUri,
                               const NamespaceBinding* declarations, size_t count,
                               Ref<Node>& element) noexcept {
  element.reset();
  if (node_->type != XML_ELEMENT_NODE) return kNoInterface;
  if (qname == nullptr || (count != 0 && declarations == nullptr)) return kInvalidArg;
  try {
    const std::string name = ToUtf8(qname);
    std::string prefix, local;
    if (!IsQName(name)) return kInvalidArg;
    SplitQName(name, prefix, local);
    if (name == "xmlns" || prefix == "xmlns") return kInvalidArg;
    std::unique_ptr<xmlNode, NodeDeleter> made(xmlNewDocNode(node_->doc, nullptr, X(local), nullptr));
    if (!made) return kOutOfMemory;
    for (size_t i = 0; i < count; ++i) {
      const std::string p = ToUtf8(declarations[i].prefix);
      const std::string uri = ToUtf8(declarations[i].uri);
      // Earlier bindings are already on the element, so OwnDeclaration finds a repeated prefix. A
      // null prefix and "" both mean the default namespace and count as the same one.
      if ((!p.empty() && !IsNCName(p)) || !IsXmlChars(uri) ||
          !IsAcceptableBinding(PrefixOrNull(p), X(uri)) || OwnDeclaration(made.get(), p) != nullptr) {
        return kInvalidArg;
      }
      if (Declare(made.get(), uri, p) == nullptr) return kOutOfMemory;
    }
    xmlNs* own = OwnDeclaration(made.get(), prefix);
    // The search starts at the future parent, because the new element is not linked to it yet.
    xmlNs* inScope = xmlSearchNs(node_->doc, node_, PrefixOrNull(prefix));
    if (nsUri != nullptr) {
      const std::string uri = ToUtf8(nsUri);
      if (!IsXmlChars(uri) || (!prefix.empty() && uri.empty())) return kInvalidArg;
      if (own != nullptr) {
        // An explicit URI may not contradict the element's own declaration: p:x with
        // xmlns:p="urn:a" and nsUri "urn:b" is refused.
        if (!xmlStrEqual(own->href, X(uri))) return kInvalidArg;
        made->ns = Binding(own);
      } else if (inScope != nullptr ? xmlStrEqual(inScope->href, X(uri)) : uri.empty()) {
        made->ns = Binding(inScope);
      } else {
        // The scope binds the prefix differently or not at all. If the parent has p as "urn:a" and
        // nsUri is "urn:b", the new element gets its own xmlns:p="urn:b", which hides the outer
        // one.
        if (!IsAcceptableBinding(PrefixOrNull(prefix), X(uri))) return kInvalidArg;
        xmlNs* declared = Declare(made.get(), uri, prefix);
        if (declared == nullptr) return kOutOfMemory;
        made->ns = Binding(declared);
      }
    } else if (own != nullptr) {
      made->ns = Binding(own);
    } else {
      if (!prefix.empty() && inScope == nullptr) return kInvalidArg;  // undeclared prefix
      made->ns = Binding(inScope);
    }
    // An orphan with its proxy first, so that nothing can fail once it is in
    // the tree.
    DocImpl& d = doc();
    xmlNode* raw = made.get();
    // The unique_ptr gives up the node only after adoption has returned, so an exception from
    // AdoptOrphan still frees it.
    d.AdoptOrphan(raw);
    made.release();
    try {
      element = d.Proxy(raw);
    } catch (...) {
      d.DropIfUnreferenced(raw);
      throw;
    }
    d.Attach(raw, node_, nullptr);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::detail
