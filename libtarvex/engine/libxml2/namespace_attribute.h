// Namespace declarations (xmlns="...", xmlns:p="...") seen as attribute
// nodes, as the DOM lists them in an element's attribute map. libxml2 keeps
// them apart from the attributes (xmlNode::nsDef); each one that a reference
// touches gets one proxy, found through the declaration's `_private` field.
// The proxy holds its owner element, so the declaration lives as long as it.
#pragma once

#include <libxml/tree.h>

#include "libtarvex/engine/engine.h"

namespace tvx::engine::detail {

// The proxy of declaration `ns` of the element behind `owner` (a proxy).
// Throws std::bad_alloc.
Ref<Node> NamespaceAttribute(Ref<Node> owner, xmlNs* ns);

// The element that holds the declaration behind `node`, or an empty Ref when
// `node` is no declaration or one no longer on an element.
Ref<Node> NamespaceAttributeElement(Node* node) noexcept;

// `ns` has just been taken out of its element's nsDef list: freed now, or by
// its proxy when one still refers to it.
void DropRemovedDeclaration(xmlNs* ns) noexcept;

}  // namespace tvx::engine::detail
