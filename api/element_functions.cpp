// Exported element functions: walk and rearrange the element tree through
// node handles. Each checks its pointers, calls the node routines, wraps every
// engine node it hands out in a new handle, and undoes its own tree change
// when no handle can be made for the node it inserted.
#define TVX_LOG_UNIT "tarvex/tarvex"

#include <string_view>
#include <vector>

#include "logging/log.h"
#include "api/api.h"
#include "api/flat_support.h"

using tvx::CTarvex_DomNode;
using tvx::CreateTarvexDomNode;
using tvx::api::Node;
using tvx::api::RunGuarded;
using tvx::api::ToHandle;
using tvx::log::LOG_ERROR;
using tvx::log::LOG_WARNING;
using NodeRef = tvx::engine::Ref<tvx::engine::Node>;

namespace {

void StoreCode(uint32_t* pErrCode, uint32_t code) noexcept {
  if (pErrCode != nullptr) *pErrCode = code;
}

// The check shared by the functions that take one node and a code pointer.
// The record carries the line of the exported function that asked.
bool BadElementAndCode(uint32_t line, PNODE element, uint32_t* pErrCode) noexcept {
  return tvx::api::BadPointerAndCode(TVX_LOG_UNIT, line, u"element", element, pErrCode);
}

// Wraps a node in a new handle; on failure records it, runs `undo` and sets code 1.
template <class Undo>
PNODE HandOut(NodeRef& node, uint32_t* pErrCode, Undo&& undo) noexcept {
  // The handle takes over the reference; on failure `node` still holds it.
  CTarvex_DomNode* handle = tvx::CreateTarvexDomNodeFrom(node);
  if (handle == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "CreateTarvexDomNode() failed.");
    undo();
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  *pErrCode = RC_OK;
  return ToHandle(handle);
}

PNODE HandOut(NodeRef& node, uint32_t* pErrCode) noexcept {
  return HandOut(node, pErrCode, [] {});
}

// Detaches a node from whatever parent it has now, without a heap handle
// (used when the heap could not even give one).
void DetachFromParent(const NodeRef& node) noexcept {
  CTarvex_DomNode temporary;
  if (temporary.InitializeWrapper(node.get())) temporary.RemoveNodeFromParent();
}

// The common walk of the two listing functions: every child element, or only
// those whose qualified name equals `name`, counted in document order and
// handed out only when all of them fit in the caller's array.
struct ListRequest {
  PNODE element;
  const char16_t* name;  // null: every child element
  PNODE* buf;
  uint64_t bufSize;
  uint64_t* pReaded;
  uint32_t* pErrCode;
};

// Hands out the gathered matches when all `total` fit in the caller's array.
uint64_t HandOutMatches(const ListRequest& r, std::vector<NodeRef>& matches, uint64_t total) {
  *r.pReaded = 0;
  if (r.buf == nullptr) return total;
  if (total > r.bufSize) {
    TVX_LOG(LOG_ERROR, 0, "elementsBufSize is short. elementsBufSize[%u] totalNum[%u]", r.bufSize,
            total);
    *r.pErrCode = RC_BUFFER_SHORT;
    return total;
  }
  uint64_t stored = 0;
  for (NodeRef& match : matches) {
    CTarvex_DomNode* handle = tvx::CreateTarvexDomNodeFrom(match);
    if (handle == nullptr) {
      TVX_LOG(LOG_ERROR, 0, "CreateTarvexDomNode() failed.");
      *r.pErrCode = RC_FAILED;
      break;
    }
    r.buf[stored++] = ToHandle(handle);
  }
  *r.pReaded = stored;
  return total;
}

uint64_t ListChildElements(const ListRequest& r) {
  CTarvex_DomNode* parent = Node(r.element);
  *r.pErrCode = RC_OK;
  // Every child element: counted, and gathered when they fit, by the
  // engine's own walk, which makes no proxy for the other children. The
  // general walk below is taken when that walk cannot tell.
  if (r.name == nullptr) {
    std::vector<NodeRef> elements;
    uint64_t total = 0;
    const tvx::engine::Status status =
        parent->Node()->GetChildElements(r.buf != nullptr ? &elements : nullptr, r.bufSize, total);
    if (status == tvx::engine::kOk) return HandOutMatches(r, elements, total);
  }
  tvx::engine::Ref<tvx::engine::NodeList> children;
  const uint32_t listed = parent->GetChildNodesOnNode(&children);
  if (listed != RC_OK) {
    *r.pErrCode = listed;
    *r.pReaded = 0;
    return 0;
  }
  int64_t length = 0;
  tvx::engine::Status status = children->GetLength(length);
  if (tvx::engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "get_length() failed.");
    *r.pErrCode = RC_FAILED;
    return 0;
  }

  // Matches are gathered only when they may be handed out; a size query
  // just counts.
  const bool gather = r.buf != nullptr;
  std::vector<NodeRef> matches;
  if (gather) matches.reserve(static_cast<size_t>(length));
  const std::u16string_view wanted = r.name != nullptr ? r.name : u"";
  std::u16string name;
  uint64_t total = 0;
  for (int64_t i = 0; i < length; ++i) {
    NodeRef child;
    status = children->GetItem(i, child);
    if (tvx::engine::Failed(status) || !child) {
      TVX_LOG(LOG_ERROR, status, "get_item() failed. i[%d]", i);
      *r.pErrCode = RC_FAILED;
      if (r.name != nullptr) return 0;
      *r.pReaded = 0;
      return total;
    }
    if (!tvx::IsNodeType(tvx::engine::kElementNode, child.get())) continue;
    if (r.name != nullptr) {
      status = child->GetNodeName(name);
      if (tvx::engine::Failed(status)) {
        TVX_LOG(LOG_ERROR, status, "get_nodeName() failed.");
        *r.pErrCode = RC_FAILED;
        return 0;
      }
      if (name != wanted) continue;
    }
    ++total;
    if (gather) matches.push_back(std::move(child));
  }

  return HandOutMatches(r, matches, total);
}

}  // namespace

TVX_EXPORT PNODE GetDocumentElement(HTVXDOC document, uint32_t* pErrCode) {
  return RunGuarded<PNODE>(nullptr, pErrCode, [&]() -> PNODE {
    if (document == nullptr || pErrCode == nullptr) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. document[0x%p] pErrCode[0x%p]", document, pErrCode);
      StoreCode(pErrCode, RC_BAD_PARAMETER);
      return nullptr;
    }
    NodeRef root;
    tvx::api::FlatDoc(document)->GetRootElemetNode(root);
    if (!root) {
      TVX_LOG(LOG_ERROR, 0, "GetRootElemetNode() failed.");
      *pErrCode = RC_FAILED;
      return nullptr;
    }
    return HandOut(root, pErrCode);
  });
}

TVX_EXPORT void DeleteNode(PNODE node) {
  if (node == nullptr) {
    TVX_LOG(LOG_WARNING, 0, "Bad parameter. node[0x%p]", node);
    return;
  }
  tvx::DestroyTarvexDomNode(Node(node));
}

TVX_EXPORT PNODE CreateElementWithValue(PNODE element, const TVCHAR* pElementName,
                                        const TVCHAR* pValue, const TVCHAR* pNamespaceURI,
                                        int32_t valueIsCDATA, uint32_t* pErrCode) {
  return RunGuarded<PNODE>(nullptr, pErrCode, [&]() -> PNODE {
    if (element == nullptr || pElementName == nullptr || pErrCode == nullptr) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. element[0x%p] pElementName[0x%p] pErrCode[0x%p]",
              element, static_cast<const void*>(pElementName), pErrCode);
      StoreCode(pErrCode, RC_BAD_PARAMETER);
      return nullptr;
    }
    CTarvex_DomNode* parent = Node(element);
    NodeRef created =
        parent->CreateElementOnNode(pElementName, pValue, pNamespaceURI, valueIsCDATA, pErrCode);
    if (!created) {
      TVX_LOG(LOG_ERROR, 0, "CreateElementOnNode() is failed.");
      *pErrCode = RC_FAILED;
      return nullptr;
    }
    return HandOut(created, pErrCode, [&] { parent->RemoveChildNode(created.get()); });
  });
}

TVX_EXPORT PNODE CreateElement(PNODE element, const TVCHAR* pElementName,
                               const TVCHAR* pNamespaceURI, uint32_t* pErrCode) {
  if (element == nullptr || pElementName == nullptr || pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "Bad parameter. element[0x%p] pElementName[0x%p] pErrCode[0x%p]",
            element, static_cast<const void*>(pElementName), pErrCode);
    StoreCode(pErrCode, RC_BAD_PARAMETER);
    return nullptr;
  }
  return CreateElementWithValue(element, pElementName, nullptr, pNamespaceURI, 0, pErrCode);
}

TVX_EXPORT uint64_t GetElementsByElementName(PNODE element, const TVCHAR* pElementName,
                                             PNODE* elementsBuf, uint64_t elementsBufSize,
                                             uint64_t* pReadedNumElements, uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (element == nullptr || pElementName == nullptr || pReadedNumElements == nullptr ||
        pErrCode == nullptr) {
      TVX_LOG(LOG_ERROR, 0,
              "Bad parameter. element[0x%p] pElementName[0x%p] pReadedNumElements[0x%p] "
              "pErrCode[0x%p]",
              element, static_cast<const void*>(pElementName), pReadedNumElements, pErrCode);
      StoreCode(pErrCode, RC_BAD_PARAMETER);
      return 0;
    }
    return ListChildElements(
        {element, pElementName, elementsBuf, elementsBufSize, pReadedNumElements, pErrCode});
  });
}

TVX_EXPORT uint64_t GetAllChildElements(PNODE element, PNODE* elementsBuf,
                                        uint64_t elementsBufSize, uint64_t* pReadedNumElements,
                                        uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (element == nullptr || pReadedNumElements == nullptr || pErrCode == nullptr) {
      TVX_LOG(LOG_ERROR, 0,
              "Bad parameter. element[0x%p] pReadedNumElements[0x%p] pErrCode[0x%p]", element,
              pReadedNumElements, pErrCode);
      StoreCode(pErrCode, RC_BAD_PARAMETER);
      return 0;
    }
    return ListChildElements(
        {element, nullptr, elementsBuf, elementsBufSize, pReadedNumElements, pErrCode});
  });
}

TVX_EXPORT PNODE GetFirstChild(PNODE element, uint32_t* pErrCode) {
  if (BadElementAndCode(__LINE__, element, pErrCode)) return nullptr;
  uint32_t code = RC_FAILED;
  NodeRef child = Node(element)->GetFirstChildOnNode(&code);
  if (!child || code != RC_OK) {
    TVX_LOG(LOG_ERROR, 0, "GetFirstChildOnNode() failed.");
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return HandOut(child, pErrCode);
}

TVX_EXPORT PNODE GetNextSibling(PNODE element, uint32_t* pErrCode) {
  if (BadElementAndCode(__LINE__, element, pErrCode)) return nullptr;
  NodeRef sibling = Node(element)->GetNextSiblingOnNode(pErrCode);
  if (!sibling) return nullptr;
  return HandOut(sibling, pErrCode);
}

TVX_EXPORT PNODE GetParentNode(PNODE element, uint32_t* pErrCode) {
  if (BadElementAndCode(__LINE__, element, pErrCode)) return nullptr;
  NodeRef parent = Node(element)->GetParentNodeOnNode(pErrCode);
  if (!parent) {
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return HandOut(parent, pErrCode);
}

TVX_EXPORT PNODE CloneElement(PNODE element, int32_t deep, uint32_t* pErrCode) {
  if (BadElementAndCode(__LINE__, element, pErrCode)) return nullptr;
  // Only 1 asks for a deep copy; any other value, even non-zero, a shallow one.
  NodeRef copy = Node(element)->CloneNodeOnSameLevel(deep == 1, pErrCode);
  if (!copy) {
    TVX_LOG(LOG_ERROR, 0, "CloneNodeOnSameLevel() failed.");
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return HandOut(copy, pErrCode, [&] { DetachFromParent(copy); });
}

TVX_EXPORT uint64_t GetElementName(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                   uint32_t* pErrCode) {
  if (BadElementAndCode(__LINE__, element, pErrCode)) return 0;
  return Node(element)->GetNodeName(outBuf, outBufSize, pErrCode);
}

TVX_EXPORT PNODE AppendChild(PNODE element, PNODE pAppend, uint32_t* pErrCode) {
  if (element == nullptr || pAppend == nullptr || pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "Bad parameter. element[0x%p] pAppend[0x%p] pErrCode[0x%p]", element,
            pAppend, pErrCode);
    StoreCode(pErrCode, RC_BAD_PARAMETER);
    return nullptr;
  }
  CTarvex_DomNode* parent = Node(element);
  NodeRef appended = parent->AppendChildNode(Node(pAppend), pErrCode);
  if (!appended) {
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  // On failure the node is left detached, not put back where it came from.
  return HandOut(appended, pErrCode, [&] { parent->RemoveChildNode(appended.get()); });
}

TVX_EXPORT uint32_t RemoveElement(PNODE targetElement) {
  if (targetElement == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "Bad parameter. targetElement[0x%p]", targetElement);
    return RC_BAD_PARAMETER;
  }
  return Node(targetElement)->RemoveNodeFromParent();
}

TVX_EXPORT PNODE ReplaceChild(PNODE element, PNODE replaceElement, PNODE childElement,
                              uint32_t* pErrCode) {
  if (element == nullptr || replaceElement == nullptr || childElement == nullptr ||
      pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0,
            "Bad parameter. element[0x%p] replaceElement[0x%p] childElement[0x%p] "
            "pErrCode[0x%p]",
            element, replaceElement, childElement, pErrCode);
    StoreCode(pErrCode, RC_BAD_PARAMETER);
    return nullptr;
  }
  CTarvex_DomNode* parent = Node(element);
  CTarvex_DomNode* incoming = Node(replaceElement);
  uint32_t inner = RC_FAILED;
  NodeRef removed = parent->ReplaceChildNode(incoming, Node(childElement), &inner);
  if (!removed || inner != RC_OK) {
    TVX_LOG(LOG_ERROR, inner, "ReplaceChildNode() failed.");
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return HandOut(removed, pErrCode, [&] {
    // Put the removed child back in place of the new one.
    CTarvex_DomNode original;
    if (!original.InitializeWrapper(removed.get())) return;
    uint32_t undone = RC_FAILED;
    parent->ReplaceChildNode(&original, incoming, &undone);
  });
}
