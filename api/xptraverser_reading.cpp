// CXpTraverser: reading a node and its element subtree into node records.
#define TVX_LOG_UNIT "tarvex/xptraverser"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logging/log.h"
#include "api/xpdocument.h"
#include "api/xptraverser.h"

namespace tvx {

// The record layout is part of the exported interface.
static_assert(sizeof(XP_ATTRIBUTE_INFO) == 16);
static_assert(offsetof(XP_ATTRIBUTE_INFO, pName) == 0);
static_assert(offsetof(XP_ATTRIBUTE_INFO, pValue) == 8);
// The fields are packed without padding: the flag at 16 takes four bytes and the next pointer
// follows at 20, not 24. With natural 8-byte alignment the record would take 64 bytes. In a child
// array the second record therefore starts at byte 60.
static_assert(sizeof(XP_NODE_INFO) == 60);
static_assert(offsetof(XP_NODE_INFO, pName) == 0);
static_assert(offsetof(XP_NODE_INFO, pValue) == 8);
static_assert(offsetof(XP_NODE_INFO, valueIsCDATA) == 16);
static_assert(offsetof(XP_NODE_INFO, pNamespaceURI) == 20);
static_assert(offsetof(XP_NODE_INFO, numAttributes) == 28);
static_assert(offsetof(XP_NODE_INFO, pAttributes) == 36);
static_assert(offsetof(XP_NODE_INFO, numChildren) == 44);
static_assert(offsetof(XP_NODE_INFO, pChildren) == 52);

namespace {

using log::LOG_ERROR;

// A malloc'd copy; null when it cannot be made (the field then stays null).
TVCHAR* DupString(const std::u16string& text) noexcept {
  // Counts the terminator too: "ab" takes 3 units, 6 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  auto* copy = static_cast<TVCHAR*>(std::malloc(bytes));
  if (copy) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

// The memory is zeroed, and the release code depends on that: fields not yet filled are null or 0,
// so a half-filled record can be released like a full one. Null when the byte size would overflow.
template <class T>
T* CallocArray(uint64_t n) noexcept {
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
}

// Frees the strings and the attribute array of one record, not its children.
void ReleaseOwnFields(XP_NODE_INFO& info) noexcept {
  std::free(info.pName);
  std::free(info.pValue);
  std::free(info.pNamespaceURI);
  for (uint64_t i = 0; info.pAttributes && i < info.numAttributes; ++i) {
    std::free(info.pAttributes[i].pName);
    std::free(info.pAttributes[i].pValue);
  }
  std::free(info.pAttributes);
  // Cleared so that a second release of the same record finds nothing left to free.
  info.pName = info.pValue = info.pNamespaceURI = nullptr;
  info.pAttributes = nullptr;
  info.numAttributes = 0;
}

}  // namespace

// Frees what hangs below the record but not the record itself, which stays with the caller.
void XpReleaseNodeInfo(XP_NODE_INFO* pNodeInfo) noexcept {
  if (!pNodeInfo) return;
  // Depth-first over the child arrays with an explicit stack of arrays.
  struct Frame {
    XP_NODE_INFO* children;
    uint64_t count;
    uint64_t next;
  };
  try {
    ReleaseOwnFields(*pNodeInfo);
    std::vector<Frame> stack;
    stack.push_back({pNodeInfo->pChildren, pNodeInfo->numChildren, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (!top.children || top.next >= top.count) {
        // Child records live inside their parent's array, so the array is freed only after its
        // last record has been visited.
        std::free(top.children);
        stack.pop_back();
        continue;
      }
      XP_NODE_INFO& child = top.children[top.next++];
      ReleaseOwnFields(child);
      // The child sits in the array, not on the stack, so the reference to it outlives a push that
      // moves the frames.
      if (child.pChildren) stack.push_back({child.pChildren, child.numChildren, 0});
    }
  } catch (...) {
    // Memory is exhausted: what is left of the tree cannot be walked.
  }
  pNodeInfo->pChildren = nullptr;
  pNodeInfo->numChildren = 0;
}

// The traverser owns the record: it goes into m_records, and the destructor frees it. The caller's
// pointer is set only on success and is valid no longer than the traverser.
uint32_t CXpTraverser::ReadNode(XP_NODE_INFO** ppNodeInfo) noexcept {
  if (!ppNodeInfo) return RC_BAD_PARAMETER;
  auto* record = CallocArray<XP_NODE_INFO>(1);
  if (!record) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage.");
    SetLastErrorCode(XPERR_NO_MEMORY);
    return RC_FAILED;
  }
  uint32_t code = FillNodeInfo(record);
  if (code == RC_OK) {
    try {
      m_records.insert(record);
      *ppNodeInfo = record;
      return RC_OK;
    } catch (...) {
      SetLastErrorCode(XPERR_NO_MEMORY);
      code = RC_FAILED;
    }
  }
  // Reached when filling failed or the record could not be registered; both leave a possibly
  // half-filled tree that has no other owner.
  XpReleaseNodeInfo(record);
  std::free(record);
  return code;
}

// Fills one record without its children and hands back the child list, null for an attribute or
// when there are none, so that FillNodeInfo() can walk the tree without recursion.
uint32_t CXpTraverser::FillOneRecord(XP_NODE_INFO* pNodeInfo, CXpTraverser** ppChildren) noexcept {
  *ppChildren = nullptr;
  std::u16string name, value;
  // Both getters return true on failure and have then set the last error.
  if (GetName(&name) || GetValue(&value)) return RC_FAILED;
  pNodeInfo->pName = DupString(name);
  pNodeInfo->pValue = DupString(value);
  pNodeInfo->valueIsCDATA = HasCData() ? 1 : 0;
  if (IsAttribute()) return RC_OK;

  if (CXpTraverser* attribute = GetAttribute(nullptr)) {
    const uint64_t n = attribute->ListGetCount();
    pNodeInfo->pAttributes = CallocArray<XP_ATTRIBUTE_INFO>(n);
    if (!pNodeInfo->pAttributes) {
      SetLastErrorCode(XPERR_NO_MEMORY);
      return RC_FAILED;
    }
    // Set once the array exists and before it is filled, so that a failure half-way still lets the
    // release reach the strings already copied.
    pNodeInfo->numAttributes = n;
    for (uint64_t i = 0; i < n && attribute; ++i, attribute = attribute->ListGetNext()) {
      if (attribute->GetName(&name) || attribute->GetValue(&value)) return RC_FAILED;
      pNodeInfo->pAttributes[i].pName = DupString(name);
      pNodeInfo->pAttributes[i].pValue = DupString(value);
    }
  }
  *ppChildren = GetChild(nullptr);
  return RC_OK;
}

// On failure the tree stays partly filled; ReadNode() releases it.
uint32_t CXpTraverser::FillNodeInfo(XP_NODE_INFO* pNodeInfo) noexcept {
  if (!pNodeInfo) {
    SetLastErrorCode(XPERR_FAILED);
    return RC_FAILED;
  }
  // Each frame fills the child records of one element, from its child list.
  struct Frame {
    XP_NODE_INFO* parent;
    CXpTraverser* nextChild;
    uint64_t next;
  };
  // Allocates the child array of `parent` for the list `children`.
  auto beginChildren = [this](XP_NODE_INFO* parent, CXpTraverser* children) noexcept {
    const uint64_t n = children->ListGetCount();
    parent->pChildren = CallocArray<XP_NODE_INFO>(n);
    if (!parent->pChildren) {
      SetLastErrorCode(XPERR_NO_MEMORY);
      return false;
    }
    // The count follows the array, so a failed allocation never leaves a count without one.
    parent->numChildren = n;
    return true;
  };
  CXpTraverser* children = nullptr;
  if (FillOneRecord(pNodeInfo, &children) != RC_OK) return RC_FAILED;
  if (!children) return RC_OK;
  try {
    std::vector<Frame> stack;
    if (!beginChildren(pNodeInfo, children)) return RC_FAILED;
    stack.push_back({pNodeInfo, children, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (!top.nextChild || top.next >= top.parent->numChildren) {
        stack.pop_back();
        continue;
      }
      CXpTraverser* child = top.nextChild;
      XP_NODE_INFO* record = &top.parent->pChildren[top.next++];
      // Advanced before the push below, which may move the frames and leave top dangling.
      top.nextChild = child->ListGetNext();
      CXpTraverser* grandchildren = nullptr;
      if (child->FillOneRecord(record, &grandchildren) != RC_OK) return RC_FAILED;
      if (!grandchildren) continue;
      // The read element is level 1; its children are level stack.size() + 1.
      if (stack.size() + 2 > kXpMaxTreeDepth) {
        // With one frame on the stack, child is level 2 and its children would be level 3, hence
        // the + 2. A tree of exactly kXpMaxTreeDepth levels is still read.
        TVX_LOG(LOG_ERROR, 0, "element tree is too deep: more than %u levels.", kXpMaxTreeDepth);
        SetLastErrorCode(XPERR_FAILED);
        return RC_FAILED;
      }
      if (!beginChildren(record, grandchildren)) return RC_FAILED;
      stack.push_back({record, grandchildren, 0});
    }
  } catch (...) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage.");
    SetLastErrorCode(XPERR_NO_MEMORY);
    return RC_FAILED;
  }
  return RC_OK;
}

}  // namespace tvx
