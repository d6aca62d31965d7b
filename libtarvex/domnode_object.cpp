// The node object itself: construction through the factory, the single
// engine reference it holds, and the small node queries shared by every
// node routine (type test, owner document).
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <new>
#include <utility>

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

static_assert(sizeof(CTarvex_DomNode) <= engine::Node::kNearBlockSize &&
              alignof(CTarvex_DomNode) <= alignof(void*));

// A handle lives in a block from its node's document (Node::AllocateNear):
// walks hand out and release handles by the hundred thousand.
CTarvex_DomNode* CreateTarvexDomNode(engine::Node* pNode) noexcept {
  engine::Ref<engine::Node> node(pNode);
  return CreateTarvexDomNodeFrom(node);
}

CTarvex_DomNode* CreateTarvexDomNodeFrom(engine::Ref<engine::Node>& node) noexcept {
  if (!node) {
    CTarvex_DomNode().InitializeWrapper(nullptr);  // records the missing node
    TVX_LOG(LOG_ERROR, 0, "InitializeWrapper() failed.");
    return nullptr;
  }
  void* block = node->AllocateNear();
  if (block == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "new CTarvex_DomNode() failed.");
    return nullptr;
  }
  auto* object = new (block) CTarvex_DomNode();
  object->m_pNode = std::move(node);
  return object;
}

void DestroyTarvexDomNode(CTarvex_DomNode* pHandle) noexcept {
  if (pHandle == nullptr) return;
  // The reference outlives the block, which its document's pool owns.
  engine::Ref<engine::Node> node = std::move(pHandle->m_pNode);
  pHandle->~CTarvex_DomNode();
  node->FreeNear(pHandle);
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
