// Structural routines of the node object: child list, element navigation,
// parent, append, remove, clone, replace, child creation, name and XPath.
// Each turns the engine's status into a small result code and records every
// failure where it happens.
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <string>

#include "libtarvex/tarvex_domnode.h"
#include "logging/log.h"

namespace tvx {

using log::LOG_ERROR;
using log::LOG_WARNING;
using NodeRef = engine::Ref<engine::Node>;

namespace {

// GetNodeName hands the code of SetOutputString on unchanged, so these numbers must agree with the
// plain 0, 1 and 3 that routine returns.
constexpr uint32_t kOk = 0;
constexpr uint32_t kFailed = 1;
constexpr uint32_t kBadParameter = 2;

// Walks the siblings after `from` to the first element. Text, CDATA, comments
// and processing instructions are skipped; running out of siblings is an
// ordinary outcome, recorded as a warning.
NodeRef NextElementAfter(engine::Node* from, uint32_t* pErrCode) noexcept {
  // Every return hands out `next` itself, so that it is built in the caller's
  // place.
  NodeRef next;
  // The start node itself is never tested; the search begins with what follows it. A caller that
  // would also accept the start node must test it first, as GetFirstChildOnNode does.
  engine::Status status = from->GetNextElementSibling(next);
  for (;;) {
    // A success status with an empty reference means the siblings have run out. It shares the path
    // of a real failure, so the recorded status can be a success value.
    if (engine::Failed(status) || !next) {
      TVX_LOG(LOG_WARNING, status, "get_nextSibling() failed.");
      *pErrCode = kFailed;
      // A failed call must not hand out a node along with kFailed, so whatever `next` holds is
      // dropped before it is returned.
      next.reset();
      return next;
    }
    // An element answers QueryElement at once; any other node takes the
    // type test, which records a node of a kind it does not know.
    if (next->QueryElement() == engine::kOk || IsNodeType(engine::kElementNode, next.get())) {
      *pErrCode = kOk;
      return next;
    }
    // The next call writes its result into `next`, which until now held this loop's only reference
    // to the node being asked. Moving that reference out first keeps the node alive until the call
    // has returned.
    const NodeRef passed = std::move(next);  // held while its sibling is asked for
    status = passed->GetNextElementSibling(next);
  }
}

// Nodes move only within their own document. Both owners are compared when
// the engine can name them; otherwise the engine's own check decides.
bool BelongsToOtherDocument(engine::Node* a, engine::Node* b) noexcept {
  // False means "same owner" or "owner unknown", so it is no proof that the two nodes share a
  // document. Only two owners that were both found and are different objects give true.
  engine::Ref<engine::Document> ownerA, ownerB;
  if (engine::Failed(a->GetOwnerDocument(ownerA)) || !ownerA) return false;
  if (engine::Failed(b->GetOwnerDocument(ownerB)) || !ownerB) return false;
  return ownerA.get() != ownerB.get();
}

// True tells the caller to stop: the record and the code are already written. pErrCode is written
// without a test here, so callers must have checked it before.
bool RefuseForeignNode(engine::Node* parent, engine::Node* node, uint32_t* pErrCode) noexcept {
  if (!BelongsToOtherDocument(parent, node)) return false;
  TVX_LOG(LOG_ERROR, 0, "node belongs to another document.");
  *pErrCode = kFailed;
  return true;
}

// The argument check and the owner document that both ways of making a
// child element start with; null with a record and the code.
engine::Ref<engine::Document> DocumentForNewChild(engine::Node* parent,
                                                  const char16_t* pElementName,
                                                  uint32_t* pErrCode) noexcept {
  // Once this check has passed, the creating routines may write through pErrCode without testing
  // it again. When a null document comes back, the code is already set wherever there is a place
  // for it, so they simply return.
  if (pElementName == nullptr || pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "bad parameter. elementName[0x%p] pErrCode[0x%p]",
            static_cast<const void*>(pElementName), pErrCode);
    if (pErrCode != nullptr) *pErrCode = kBadParameter;
    return {};
  }
  engine::Ref<engine::Document> document;
  const engine::Status status = parent->GetOwnerDocument(document);
  if (engine::Failed(status) || !document) {
    TVX_LOG(LOG_ERROR, status, "get_ownerDocument() failed.");
    *pErrCode = kFailed;
    return {};
  }
  return document;
}

}  // namespace

uint32_t CTarvex_DomNode::GetChildNodesOnNode(engine::Ref<engine::NodeList>* pList) noexcept {
  if (pList == nullptr) return kBadParameter;
  const engine::Status status = m_pNode->GetChildNodes(*pList);
  if (engine::Failed(status) || !*pList) {
    TVX_LOG(LOG_ERROR, status, "get_childNodes() failed.");
    // The reference belongs to the caller, so it is emptied on failure; a list is left in it only
    // together with kOk.
    pList->reset();
    return kFailed;
  }
  return kOk;
}

// Finds the first child that is an element, not simply the first child. With the children text,
// comment, <a>, the engine gives the text, the type test rejects it, and NextElementAfter passes
// the comment and returns <a>. A node without element children gives null, kFailed and a warning.
NodeRef CTarvex_DomNode::GetFirstChildOnNode(uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return {};
  }
  NodeRef child;
  const engine::Status status = m_pNode->GetFirstChild(child);
  if (engine::Failed(status) || !child) {
    TVX_LOG(LOG_WARNING, status, "get_firstChild() failed.");
    *pErrCode = kFailed;
    return {};
  }
  if (IsNodeType(engine::kElementNode, child.get())) {
    *pErrCode = kOk;
    return child;
  }
  return NextElementAfter(child.get(), pErrCode);
}

// Starts from this node, which is therefore never its own answer. On the last element among its
// siblings the result is null with kFailed, which is how a caller's loop over the siblings ends.
NodeRef CTarvex_DomNode::GetNextSiblingOnNode(uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return {};
  }
  return NextElementAfter(m_pNode.get(), pErrCode);
}

// The parent is returned whatever its node type, unlike the child and sibling routines, which give
// only elements.
NodeRef CTarvex_DomNode::GetParentNodeOnNode(uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return {};
  }
  NodeRef parent;
  const engine::Status status = m_pNode->GetParentNode(parent);
  if (engine::Failed(status) || !parent) {
    TVX_LOG(LOG_WARNING, status, "get_parentNode() failed.");
    *pErrCode = kFailed;
    return {};
  }
  *pErrCode = kOk;
  return parent;
}

NodeRef CTarvex_DomNode::AppendChildNode(CTarvex_DomNode* pAppend, uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return {};
  }
  engine::Node* child = pAppend != nullptr ? pAppend->Node() : nullptr;
  if (child == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pAppendElement is NULL.");
    *pErrCode = kFailed;
    return {};
  }
  // The owners are compared before the engine is asked to move anything, so a node refused here
  // stays where it was.
  if (RefuseForeignNode(m_pNode.get(), child, pErrCode)) return {};
  NodeRef appended;
  const engine::Status status = m_pNode->AppendChild(child, appended);
  if (engine::Failed(status) || !appended) {
    TVX_LOG(LOG_ERROR, status, "appendChild() failed.");
    *pErrCode = kFailed;
    return {};
  }
  *pErrCode = kOk;
  return appended;
}

// Tries the engine's direct removal first and takes the longer way, through the parent's
// RemoveChild, only when the answer is kNoInterface. Any other status ends the call at once. The
// handle keeps its own reference, so the node outlives its removal from the tree.
uint32_t CTarvex_DomNode::RemoveNodeFromParent() noexcept {
  engine::Status status = m_pNode->RemoveFromParent();
  if (status == engine::kOk) return kOk;
  if (status == engine::kFalse) {  // no parent, as get_parentNode() says
    TVX_LOG(LOG_ERROR, status, "get_parentNode() failed.");
    return kFailed;
  }
  if (status != engine::kNoInterface) {
    TVX_LOG(LOG_ERROR, status, "removeChild() failed.");
    return kFailed;
  }
  NodeRef parent;
  status = m_pNode->GetParentNode(parent);
  if (engine::Failed(status) || !parent) {
    TVX_LOG(LOG_ERROR, status, "get_parentNode() failed.");
    return kFailed;
  }
  NodeRef removed;
  status = parent->RemoveChild(m_pNode.get(), removed);
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "removeChild() failed.");
    return kFailed;
  }
  return kOk;
}

// Reports nothing to the caller; a failure is only recorded. GiveNewElementItsValue uses it to
// take back a new element after the error code has already been set.
void CTarvex_DomNode::RemoveChildNode(engine::Node* pChild) noexcept {
  NodeRef removed;
  const engine::Status status = m_pNode->RemoveChild(pChild, removed);
  if (engine::Failed(status)) TVX_LOG(LOG_ERROR, status, "removeChild() failed.");
}

// Copies this element and appends the copy to the same parent, so it becomes the last child and
// not the neighbour of the original: cloning a among a, b, c gives a, b, c, a. `deep` is passed to
// the engine's CloneNode as it is.
NodeRef CTarvex_DomNode::CloneNodeOnSameLevel(bool deep, uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return {};
  }
  if (!IsNodeType(engine::kElementNode, m_pNode.get())) {
    TVX_LOG(LOG_ERROR, 0, "this NODE is not element.");
    return {};
  }
  // The copy is released (and freed by the engine) on every failing path.
  NodeRef copy;
  engine::Status status = m_pNode->CloneNode(deep, copy);
  if (engine::Failed(status) || !copy) {
    TVX_LOG(LOG_ERROR, status, "cloneNode() failed.");
    *pErrCode = kFailed;
    return {};
  }
  NodeRef parent;
  status = m_pNode->GetParentNode(parent);
  if (engine::Failed(status) || !parent) {
    TVX_LOG(LOG_ERROR, status, "get_parentNode() failed.");
    *pErrCode = kFailed;
    return {};
  }
  NodeRef appended;
  status = parent->AppendChild(copy.get(), appended);
  if (engine::Failed(status) || !appended) {
    TVX_LOG(LOG_ERROR, status, "appendChild() failed.");
    *pErrCode = kFailed;
    return {};
  }
  *pErrCode = kOk;
  return appended;
}

// On success the result is the old child that was taken out, not the node that replaced it.
NodeRef CTarvex_DomNode::ReplaceChildNode(CTarvex_DomNode* pReplace, CTarvex_DomNode* pChild,
                                          uint32_t* pErrCode) noexcept {
  if (pReplace == nullptr || pChild == nullptr || pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "bad parameter. pReplace[0x%p] pChild[0x%p] pErrCode[0x%p]", pReplace,
            pChild, pErrCode);
    if (pErrCode != nullptr) *pErrCode = kBadParameter;
    return {};
  }
  engine::Node* newChild = pReplace->Node();
  if (newChild == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pReplaceNode is NULL.");
    *pErrCode = kFailed;
    return {};
  }
  engine::Node* oldChild = pChild->Node();
  if (oldChild == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pChildNode is NULL.");
    *pErrCode = kFailed;
    return {};
  }
  // Only the incoming node is compared with this node's document. Whether the old child really
  // belongs to this node is left to the engine's ReplaceChild.
  if (RefuseForeignNode(m_pNode.get(), newChild, pErrCode)) return {};
  NodeRef removed;
  const engine::Status status = m_pNode->ReplaceChild(newChild, oldChild, removed);
  if (engine::Failed(status) || !removed) {
    TVX_LOG(LOG_ERROR, status, "replaceChild() failed.");
    *pErrCode = kFailed;
    return {};
  }
  *pErrCode = kOk;
  return removed;
}

// Creates the element, attaches it, and only then gives it its value. A failure in the last step
// therefore finds the element already in the tree, and GiveNewElementItsValue has to remove it
// again.
NodeRef CTarvex_DomNode::CreateElementOnNode(const char16_t* pElementName,
                                             const char16_t* pValue,
                                             const char16_t* pNamespaceURI,
                                             int32_t valueIsCDATA, uint32_t* pErrCode) noexcept {
  engine::Ref<engine::Document> document = DocumentForNewChild(m_pNode.get(), pElementName, pErrCode);
  if (!document) return {};
  engine::Status status = engine::kOk;
  NodeRef created;
  status = document->CreateNode(engine::kElementNode, pElementName, pNamespaceURI, created);
  if (engine::Failed(status) || !created) {
    TVX_LOG(LOG_ERROR, status, "createNode() failed.");
    *pErrCode = kFailed;
    return {};
  }
  NodeRef element;
  status = m_pNode->AppendChild(created.get(), element);
  if (engine::Failed(status) || !element) {
    TVX_LOG(LOG_ERROR, status, "appendChild() failed.");
    *pErrCode = kFailed;
    return {};
  }
  return GiveNewElementItsValue(std::move(element), *document, pValue, valueIsCDATA, pErrCode);
}

NodeRef CTarvex_DomNode::CreateElementInScope(const char16_t* pElementName,
                                              const char16_t* pValue,
                                              const char16_t* pNamespaceURI,
                                              int32_t valueIsCDATA,
                                              const engine::NamespaceBinding* pDeclarations,
                                              uint64_t numDeclarations,
                                              uint32_t* pErrCode) noexcept {
  // AppendElement does not take the document, but a CDATA value needs it later. Fetching it first
  // means a missing owner is found before the tree changes.
  engine::Ref<engine::Document> document = DocumentForNewChild(m_pNode.get(), pElementName, pErrCode);
  if (!document) return {};
  engine::Status status = engine::kOk;
  NodeRef element;
  // Creates and attaches the element in one engine call, together with its namespace declarations,
  // where CreateElementOnNode needs two calls.
  status = m_pNode->AppendElement(pElementName, pNamespaceURI, pDeclarations,
                                  static_cast<size_t>(numDeclarations), element);
  if (engine::Failed(status) || !element) {
    TVX_LOG(LOG_ERROR, status, "createNode() failed.");
    *pErrCode = kFailed;
    return {};
  }
  return GiveNewElementItsValue(std::move(element), *document, pValue, valueIsCDATA, pErrCode);
}

// The element must already be a child of this node, because both failure paths remove it through
// this node's RemoveChildNode. A null pValue leaves the element without content and succeeds; an
// empty string still goes through the text or CDATA path. Any nonzero valueIsCDATA selects CDATA.
NodeRef CTarvex_DomNode::GiveNewElementItsValue(NodeRef element, engine::Document& document,
                                                const char16_t* pValue, int32_t valueIsCDATA,
                                                uint32_t* pErrCode) noexcept {
  if (pValue == nullptr) {
    *pErrCode = kOk;
    return element;
  }
  engine::Status status = engine::kOk;
  if (valueIsCDATA == 0) {
    status = element->PutText(pValue);
  } else {
    NodeRef cdata;
    status = document.CreateCDATASection(pValue, cdata);
    if (engine::Failed(status) || !cdata) {
      TVX_LOG(LOG_ERROR, status, "createCDATASection() failed.");
      *pErrCode = kFailed;
      RemoveChildNode(element.get());
      return {};
    }
    NodeRef appendedData;
    status = element->AppendChild(cdata.get(), appendedData);
  }
  // Checks the outcome of whichever branch ran, PutText or the append of the CDATA section.
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "appendChild() or  put_text() failed. valueIsCDATA[%d]",
            valueIsCDATA);
    *pErrCode = kFailed;
    RemoveChildNode(element.get());
    return {};
  }
  *pErrCode = kOk;
  return element;
}

// With a null pBuf this is a size query. The length returned leaves out the terminator, so the
// buffer needs one unit more: for "item" the result is 4 and bufSize must be at least 5. With
// bufSize 4, SetOutputString refuses, the code becomes 3 and the result is 0, not the needed size.
uint64_t CTarvex_DomNode::GetNodeName(char16_t* pBuf, uint64_t bufSize,
                                      uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return 0;
  }
  std::u16string name;
  const engine::Status status = m_pNode->GetNodeName(name);
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "get_nodeName() failed.");
    *pErrCode = kFailed;
    return 0;
  }
  *pErrCode = kOk;
  // Counts up to the first NUL, which is also where the bounded copy in SetOutputString stops, so
  // the length and the copied text agree.
  const uint64_t length = std::char_traits<char16_t>::length(name.c_str());
  if (pBuf != nullptr) {
    const uint32_t copied = SetOutputString(pBuf, bufSize, name.c_str(), length);
    if (copied != kOk) {
      TVX_LOG(LOG_ERROR, copied, "SetOutputString() failed.");
      *pErrCode = copied;
      return 0;
    }
  }
  return length;
}

engine::Ref<engine::NodeList> CTarvex_DomNode::SelectNodesByXpath(const char16_t* pXPath,
                                                                  uint32_t& code) noexcept {
  engine::Ref<engine::NodeList> selected;
  // A null expression never reaches the engine; it is turned into kPointer and leaves through the
  // same failure path as a failed selection.
  const engine::Status status =
      pXPath != nullptr ? m_pNode->SelectNodes(pXPath, selected) : engine::kPointer;
  if (engine::Failed(status) || !selected) {
    TVX_LOG(LOG_WARNING, status, "selectNodes() failed.");
    code = kFailed;
    return {};
  }
  code = kOk;
  return selected;
}

}  // namespace tvx
