// XPath 1.0's following axis from attribute and namespace nodes.
//
// libxml2 starts that axis at the owner element's end, which leaves out the
// owner's descendants; XPath 1.0 puts an attribute after its element's start
// and before the element's children, so following:: from an attribute takes
// in the owner's descendants as well. (preceding:: from an attribute is the
// owner element's preceding axis in libxml2 too, which is right: the owner is
// an ancestor.) EvaluateXPath corrects the expression where the context node
// of a following:: step can be an attribute:
//  - a step that starts from a context node known to be an attribute or a
//    namespace node (the first step of a relative path, outside predicates,
//    when the evaluation's context node is one; inside a predicate of an
//    attribute step such as @a[following::y]): following::T becomes
//    (../descendant::T|../following::T), the same nodes in document order,
//    so that predicates keep their positions;
//  - a step inside a location path (a/@b/following::T) of an expression that
//    is a location path or a union of them: the path is evaluated up to the
//    step, and the rest once from each node that it gives.
// Left to libxml2: a following:: step in a predicate of another step whose
// context nodes are attributes ((//@a)[following::y]).
#pragma once

#include <libxml/xpath.h>

#include <string>

namespace tvx::engine::detail {

// Evaluates `expression` (UTF-8), compiled without error as `compiled`, with
// ctx->node as the context node; an expression without the following axis
// is just `compiled` evaluated. Null when the evaluation fails, and for an
// expression with a character that XML cannot hold (an unpaired surrogate
// in a literal, which libxml2 would take). Throws
// std::bad_alloc.
xmlXPathObject* EvaluateXPath(xmlXPathContext* ctx, xmlXPathCompExpr* compiled,
                              const std::string& expression);

// True when EvaluateXPath gives libxml2's evaluation of the compiled
// expression, whose node set libxml2 has sorted into document order.
inline bool EvaluatedAsCompiled(const std::string& expression) noexcept {
  return expression.find("following") == std::string::npos;
}

}  // namespace tvx::engine::detail
