// Answers simple questions about a node by asking the engine, and turns a failed status into one
// log record and code 1. InspectNodeName goes through InspectNodeKind first, while the others make
// a single engine call. The node pointer is used unchecked, so callers must pass a real node.
#define TVX_LOG_UNIT "libtarvex/node_inspection"

#include "libtarvex/node_inspection.h"

#include "logging/log.h"

namespace tvx {

using engine::Failed;
using engine::Status;
using log::LOG_ERROR;

uint32_t InspectNodeKind(engine::Node* node, uint32_t& kind) noexcept {
  int32_t type = 0;
  // On failure the caller's kind keeps its old value.
  const Status s = node->GetNodeType(type);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "get_nodeType() failed.");
    return 1;
  }
  // The engine's type numbers are the header's.
  kind = static_cast<uint32_t>(type);
  return 0;
}

uint32_t InspectNodeName(engine::Node* node, std::u16string& name) noexcept {
  // Cleared first, so the returns before the engine's name is read leave it empty.
  name.clear();
  uint32_t kind = 0;
  // InspectNodeKind has already written the record; a second one here would report the same
  // failure twice.
  if (const uint32_t code = InspectNodeKind(node, kind); code != 0) return code;
  if (kind != engine::kElementNode && kind != engine::kAttributeNode &&
      kind != engine::kProcessingInstructionNode) {
    return 0;
  }
  const Status s = node->GetNodeName(name);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "get_nodeName() failed.");
    return 1;
  }
  return 0;
}

uint32_t InspectNodeString(engine::Node* node, std::u16string& text) noexcept {
  const Status s = node->GetText(text);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "get_text() failed.");
    return 1;
  }
  return 0;
}

uint32_t InspectRelative(engine::Node* node, engine::Step step,
                         engine::Ref<engine::Node>& found) noexcept {
  const Status s = engine::Navigate(node, step, found);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "Navigate() failed. step[%d]", step);
    return 1;
  }
  return 0;
}

}  // namespace tvx
