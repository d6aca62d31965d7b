// Copies of subtrees without recursion, so that a tree built deeper than any
// parse limit (AppendChild has none) copies as well as a shallow one.
#pragma once

#include <libxml/tree.h>

namespace tvx::engine::detail {

// A detached copy of `source` (an element with its attributes and
// declarations, and its subtree when `deep`; or a text, CDATA, comment or
// processing instruction) in `doc`. Names keep their namespaces: a
// declaration outside the copied subtree that a name inside uses is declared
// again on the copy's root. Null when memory runs out (nothing is left
// behind).
xmlNode* CopySubtree(const xmlNode* source, xmlDoc* doc, bool deep) noexcept;

}  // namespace tvx::engine::detail
