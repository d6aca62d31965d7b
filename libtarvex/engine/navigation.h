// Navigation steps beyond those of the Node interface, for callers that walk
// any kind of node without records: the last child, the previous sibling, the
// first or next element, and an attribute's element as its parent.
#pragma once

#include "libtarvex/engine/engine.h"

namespace tvx::engine {

enum class Step {
  kFirstChild,
  kLastChild,
  kNextSibling,
  kPreviousSibling,
  kParent,
  kFirstChildElement,
  kNextSiblingElement,
};

// One step from `node`: kOk with the node found, kFalse with an empty Ref when
// there is none. Only elements and the document node have children; an
// attribute (a namespace declaration too) has no siblings and its element as
// its parent; the root element's parent is the document node.
Status Navigate(Node* node, Step step, Ref<Node>& found) noexcept;

}  // namespace tvx::engine
