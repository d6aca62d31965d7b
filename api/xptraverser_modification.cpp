// CXpTraverser: changing the document (values, removal, added attributes and
// element trees built from node records).
#define TVX_LOG_UNIT "tarvex/xptraverser"

#include <vector>

#include "logging/log.h"
#include "api/api.h"
#include "api/xpdocument.h"
#include "api/xpqname.h"
#include "api/xptraverser.h"

namespace tvx {

namespace {

using log::LOG_ERROR;

// Checks a caller's record tree before anything is added: every count has
// its array, the tree is at most `maxLevels` levels deep (what
// kXpMaxTreeDepth leaves below the element it goes to), which also stops a
// tree whose child arrays lead back to an ancestor, and it describes at most
// kXpMaxAddedElements elements. Iterative; the walk ends after that many
// records whatever the graph.
bool IsAcceptableRecordTree(const XP_NODE_INFO* pRoot, uint32_t maxLevels) {
  struct Frame {
    const XP_NODE_INFO* record;
    uint64_t next;
  };
  std::vector<Frame> stack;
  uint64_t elements = 0;
  auto enter = [&stack, &elements, maxLevels](const XP_NODE_INFO* record) {
    if ((record->numAttributes && !record->pAttributes) ||
        (record->numChildren && !record->pChildren)) {
      TVX_LOG(LOG_ERROR, 0, "invalid node info: a count without its array.");
      return false;
    }
    if (++elements > kXpMaxAddedElements) {
      TVX_LOG(LOG_ERROR, 0, "invalid node info: the tree describes more than %u elements.",
              kXpMaxAddedElements);
      return false;
    }
    if (stack.size() >= maxLevels) {
      TVX_LOG(LOG_ERROR, 0, "invalid node info: the tree is deeper than %u levels.",
              kXpMaxTreeDepth);
      return false;
    }
    stack.push_back({record, 0});
    return true;
  };
  if (!enter(pRoot)) return false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.record->numChildren) {
      stack.pop_back();
      continue;
    }
    if (!enter(&top.record->pChildren[top.next++])) return false;
  }
  return true;
}

}  // namespace

CXpTraverser* CXpTraverser::SetValue(const char16_t* pValue, bool isCDATA) noexcept {
  uint32_t code = RC_FAILED;
  if (IsAttribute()) {
    code = PutAttributeValue(m_pNode.get(), pValue);
  } else if (!m_pNode || !pValue) {
    log::WriteLog("tarvex/tarvex", __LINE__, LOG_ERROR, 0,
                  u"Bad parameter. element[0x%p] textValue[0x%p]", m_pNode.get(), pValue);
    code = RC_BAD_PARAMETER;
  } else {
    code = api::Node(m_pNode.get())->SetTextChildValue(pValue, isCDATA ? 1 : 0);
  }
  if (code != RC_OK) {
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  return this;
}

CXpTraverser* CXpTraverser::Remove(const XP_NODE_INFO*, uint32_t) noexcept {
  CXpTraverser* next = NextSibling();
  CXpTraverser* parent = GetParent();
  if (IsAttribute()) {
    std::u16string name;
    if (GetName(&name) || !parent) return parent;
    const uint32_t code = RemoveAttribute(parent->NodeHandle(), name.c_str());
    if (code != RC_OK) {
      TVX_LOG(LOG_ERROR, code, "failed to remove attribute[%s].", name.c_str());
      SetLastErrorCode(XPERR_FAILED);
      return nullptr;
    }
    return parent;
  }
  const uint32_t code = RemoveElement(m_pNode.get());
  if (code != RC_OK) {
    TVX_LOG(LOG_ERROR, code, "failed to remove node.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  return next ? next : parent;
}

CXpTraverser* CXpTraverser::Add(const XP_NODE_INFO* pNodeInfo, uint32_t operation) noexcept {
  if (!pNodeInfo) {
    TVX_LOG(LOG_ERROR, 0, "invalid parameter.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return nullptr;
  }
  if (IsAttribute()) {
    TVX_LOG(LOG_ERROR, 0, "cannot add child or attribute node, because this is an attribute node.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (operation) {
    case XP_MODIFY_ADD_CHILD: return AddChildTree(pNodeInfo);
    case XP_MODIFY_ADD_ATTRIBUTE: return AddAttribute(pNodeInfo->pName, pNodeInfo->pValue);
    default:
      TVX_LOG(LOG_ERROR, 0, "invalid operation : %u.", operation);
      SetLastErrorCode(XPERR_INVALID_PARAMETER);
      return nullptr;
  }
}

CXpTraverser* CXpTraverser::AddOneElement(const XP_NODE_INFO& info) noexcept {
  uint32_t code = RC_FAILED;
  PNODE element = CreateElementWithValue(m_pNode.get(), info.pName, info.pValue,
                                         info.pNamespaceURI,
                                         static_cast<int32_t>(info.valueIsCDATA), &code);
  if (!element) {
    TVX_LOG(LOG_ERROR, code, "failed to add child node.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  CXpTraverser* added = m_pDoc->CreateTraverser(element);
  if (!added) return nullptr;
  for (uint64_t i = 0; i < info.numAttributes; ++i) {
    if (!added->AddAttribute(info.pAttributes[i].pName, info.pAttributes[i].pValue)) {
      return nullptr;
    }
  }
  return added;
}

// Builds the record tree depth-first, in array order, each element's
// attributes before its children, with an explicit stack.
CXpTraverser* CXpTraverser::AddChildTree(const XP_NODE_INFO* pNodeInfo) noexcept {
  struct Frame {
    const XP_NODE_INFO* record;
    CXpTraverser* element;
    uint64_t next;
  };
  try {
    const int32_t level = m_pNode ? api::Node(m_pNode.get())->Node()->ElementLevel() : 0;
    const uint32_t room = level < static_cast<int32_t>(kXpMaxTreeDepth) ? kXpMaxTreeDepth - static_cast<uint32_t>(level) : 0;
    if (!IsAcceptableRecordTree(pNodeInfo, room)) {
      SetLastErrorCode(XPERR_INVALID_PARAMETER);
      return nullptr;
    }
    CXpTraverser* top = AddOneElement(*pNodeInfo);
    if (!top) return nullptr;
    std::vector<Frame> stack;
    stack.push_back({pNodeInfo, top, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.record->numChildren) {
        stack.pop_back();
        continue;
      }
      const XP_NODE_INFO* child = &frame.record->pChildren[frame.next++];
      CXpTraverser* element = frame.element->AddOneElement(*child);
      if (!element) return nullptr;
      stack.push_back({child, element, 0});
    }
    return top;
  } catch (...) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage.");
    SetLastErrorCode(XPERR_NO_MEMORY);
    return nullptr;
  }
}

CXpTraverser* CXpTraverser::AddAttribute(const char16_t* pName, const char16_t* pValue) noexcept {
  // The name is found again through "@" + name: only qualified names.
  if (pName && !XpIsQualifiedName(pName)) {
    TVX_LOG(LOG_ERROR, 0, "invalid attribute name.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint32_t code = SetAttribute(m_pNode.get(), pName, pValue);
  if (code == RC_OK) return GetAttribute(pName);
  TVX_LOG(LOG_ERROR, code, "failed to add attribute[%s=%s].", pName, pValue);
  SetLastErrorCode(XPERR_FAILED);
  return nullptr;
}

}  // namespace tvx
