// FindTextChild: the first child of a node that is text or CDATA, which is
// where an element's value lives.
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include "libtarvex/tarvex_domnode.h"
#include "logging/log.h"

namespace tvx {

using log::LOG_ERROR;
using log::LOG_WARNING;

// Walks a node's direct children in list order and stops at the first text or CDATA node. The
// result is 1 when one is found, 0 when there is none, and -1 for a null argument or a failed
// engine call; SetTextChildValue replaces, appends or gives up accordingly.
int32_t FindTextChild(engine::Node* pNode, int32_t* pType,
                      engine::Ref<engine::Node>* pFound) noexcept {
  if (pNode == nullptr || pType == nullptr) return -1;

  engine::Ref<engine::NodeList> children;
  engine::Status status = pNode->GetChildNodes(children);
  if (engine::Failed(status) || !children) {
    TVX_LOG(LOG_ERROR, status, "failed to get child nodes.");
    return -1;
  }
  int64_t count = 0;
  status = children->GetLength(count);
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "get_length() failed.");
    return -1;
  }
  TVX_LOG(LOG_WARNING, 77777, "child nodes count = %d", count);

  for (int64_t i = 0; i < count; ++i) {
    engine::Ref<engine::Node> child;
    status = children->GetItem(i, child);
    if (engine::Failed(status) || !child) {
      TVX_LOG(LOG_ERROR, status, "get_item() failed.");
      return -1;
    }
    // The type is written straight to the caller's variable, so after a 0 it holds the last
    // child's type, or is untouched for a childless node.
    status = child->GetNodeType(*pType);
    if (engine::Failed(status)) {
      TVX_LOG(LOG_ERROR, status, "get_nodeType() failed.");
      return -1;
    }
    if (*pType == engine::kTextNode || *pType == engine::kCDataNode) {
      if (pFound != nullptr) *pFound = std::move(child);
      return 1;
    }
  }
  return 0;
}

}  // namespace tvx
