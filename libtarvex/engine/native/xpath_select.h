// The XPath evaluator's entry point for SelectNodes.
#pragma once

#include <memory>
#include <vector>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/xpath.h"

namespace tvx::engine::native {

// The node set of `xpath` with `context` (a node of `tree`) as the context
// node, under the document's SelectionNamespaces, in document order. No
// namespace declaration is in it, but for the context node itself when it
// is one and is selected ("." from it). A malformed expression or a result
// that is no node set fails with a negative status, LastXPathFailure
// telling why.
Status SelectNodeSet(DomTree& tree, TNode* context, const char16_t* xpath,
                     std::shared_ptr<const std::vector<TNode*>>& nodes) noexcept;

// The scope of an evaluation over `tree`: its document node and document
// type, with the document's compiled expressions `cache`.
XPathScope ScopeOf(DomTree& tree, XPathCache* cache) noexcept;

}  // namespace tvx::engine::native
