// The node object itself: construction through the factory, the single
// engine reference it holds, and the small node queries shared by every
// node routine (type test, owner document).
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <new>

#include "libtarvex/tarvex_domnode.h"
#include "logging/log.h"

namespace tvx {

using log::LOG_ERROR;

// A handle is a vptr and one counted reference, nothing more: handing out many
// handles must cost the library almost nothing beyond the engine's own nodes.
static_assert(sizeof(CTarvex_DomNode) == 2 * sizeof(void*),
              "CTarvex_DomNode must stay a vptr plus one reference");
static_assert(sizeof(CTarvex_DomNode) <= 32);

CTarvex_DomNode::~CTarvex_DomNode() = default;

bool CTarvex_DomNode::InitializeWrapper(engine::Node* pNode) noexcept {
  if (pNode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pNode is NULL.");
    return false;
  }
  m_pNode = engine::Ref<engine::Node>(pNode);
  return true;
}

CTarvex_DomNode* CreateTarvexDomNode(engine::Node* pNode) noexcept {
  auto* object = new (std::nothrow) CTarvex_DomNode();
  if (object == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "new CTarvex_DomNode() failed.");
    return nullptr;
  }
  if (!object->InitializeWrapper(pNode)) {
    TVX_LOG(LOG_ERROR, 0, "InitializeWrapper() failed.");
    delete object;
    return nullptr;
  }
  return object;
}

bool IsNodeType(int32_t expected, engine::Node* pNode) noexcept {
  if (pNode == nullptr) return false;
  int32_t type = 0;
  const engine::Status status = pNode->GetNodeType(type);
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "get_nodeType failed.");
    return false;
  }
  return type == expected;
}

engine::Ref<engine::Document> GetOwnerDocumentOfNode(engine::Node* pNode) noexcept {
  engine::Ref<engine::Document> document;
  if (pNode == nullptr) return document;
  const engine::Status status = pNode->GetOwnerDocument(document);
  if (engine::Failed(status) || !document) {
    TVX_LOG(LOG_ERROR, status, "failed to get owner document.");
    document.reset();
  }
  return document;
}

}  // namespace tvx
