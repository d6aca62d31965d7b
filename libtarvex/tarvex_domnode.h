// CTarvex_DomNode: the node handle (PNODE) of the flat API, one counted
// reference to one engine node. Only CreateTarvexDomNode makes them, in
// storage of the node's document, and DestroyTarvexDomNode releases them. Several
// handles may hold the same node; they are independent. A handle stays valid
// after its node is removed or replaced and after its document is deleted.
// Records use the unit "libtarvex/tarvex_domdoc".
#pragma once

#include <cstdint>

#include "libtarvex/engine/engine.h"

namespace tvx {

class CTarvex_DomNode final {
 public:
  CTarvex_DomNode() noexcept = default;
  virtual ~CTarvex_DomNode();
  CTarvex_DomNode(const CTarvex_DomNode&) = delete;
  CTarvex_DomNode& operator=(const CTarvex_DomNode&) = delete;

  bool InitializeWrapper(engine::Node* pNode) noexcept;
  engine::Node* Node() const noexcept { return m_pNode.get(); }

  // ---- structure ----
  uint32_t GetChildNodesOnNode(engine::Ref<engine::NodeList>* pList) noexcept;
  engine::Ref<engine::Node> GetFirstChildOnNode(uint32_t* pErrCode) noexcept;
  engine::Ref<engine::Node> GetNextSiblingOnNode(uint32_t* pErrCode) noexcept;
  engine::Ref<engine::Node> GetParentNodeOnNode(uint32_t* pErrCode) noexcept;
  engine::Ref<engine::Node> AppendChildNode(CTarvex_DomNode* pAppend, uint32_t* pErrCode) noexcept;
  uint32_t RemoveNodeFromParent() noexcept;
  void RemoveChildNode(engine::Node* pChild) noexcept;
  engine::Ref<engine::Node> CloneNodeOnSameLevel(bool deep, uint32_t* pErrCode) noexcept;
  engine::Ref<engine::Node> ReplaceChildNode(CTarvex_DomNode* pReplace, CTarvex_DomNode* pChild,
                                             uint32_t* pErrCode) noexcept;
  engine::Ref<engine::Node> CreateElementOnNode(const char16_t* pElementName,
                                                const char16_t* pValue,
                                                const char16_t* pNamespaceURI,
                                                int32_t valueIsCDATA, uint32_t* pErrCode) noexcept;
  // CreateElementOnNode for the traverser's records: the element's namespace
  // is pNamespaceURI when given, else what its prefix has by the given
  // declarations (made on it, in order) or in scope here; no other
  // declaration is made (engine::Node::AppendElement).
  engine::Ref<engine::Node> CreateElementInScope(const char16_t* pElementName,
                                                 const char16_t* pValue,
                                                 const char16_t* pNamespaceURI,
                                                 int32_t valueIsCDATA,
                                                 const engine::NamespaceBinding* pDeclarations,
                                                 uint64_t numDeclarations,
                                                 uint32_t* pErrCode) noexcept;
  uint64_t GetNodeName(char16_t* pBuf, uint64_t bufSize, uint32_t* pErrCode) noexcept;
  // XPath with this node as the context node; code 0, or 1 with a record.
  engine::Ref<engine::NodeList> SelectNodesByXpath(const char16_t* pXPath,
                                                   uint32_t& code) noexcept;

  // ---- text, values and attributes ----
  uint64_t GetNodeValue(char16_t* pBuf, uint64_t bufSize, uint32_t* pErrCode) noexcept;
  uint64_t GetNodeText(char16_t* pBuf, uint64_t bufSize, uint32_t* pErrCode) noexcept;
  uint32_t SetNodeText(const char16_t* pValue) noexcept;
  uint32_t SetNodeValueAsCDATA(const char16_t* pValue) noexcept;
  uint32_t SetTextChildValue(const char16_t* pValue, int32_t isCDATA) noexcept;
  engine::Ref<engine::NamedNodeMap> GetAttributeList(uint32_t* pErrCode) noexcept;
  uint64_t GetAttributeValueOnNode(char16_t* pBuf, uint64_t bufSize, uint32_t* pErrCode) noexcept;
  uint32_t PutAttributeValueOnNode(const char16_t* pAttributeValue) noexcept;
  uint32_t SetAttributeOnNode(const char16_t* pAttributeName,
                              const char16_t* pAttributeValue) noexcept;
  uint32_t RemoveAttributeOnNode(const char16_t* pAttributeName) noexcept;

 private:
  friend void DestroyTarvexDomNode(CTarvex_DomNode* pHandle) noexcept;
  friend CTarvex_DomNode* CreateTarvexDomNodeFrom(engine::Ref<engine::Node>& node) noexcept;
  // Sets a new child element's value as text or CDATA (none when pValue is
  // null); on failure removes the element again.
  engine::Ref<engine::Node> GiveNewElementItsValue(engine::Ref<engine::Node> element,
                                                   engine::Document& document,
                                                   const char16_t* pValue, int32_t valueIsCDATA,
                                                   uint32_t* pErrCode) noexcept;

  engine::Ref<engine::Node> m_pNode;
};

// The node factory: a new handle holding its own reference to pNode, or null.
CTarvex_DomNode* CreateTarvexDomNode(engine::Node* pNode) noexcept;
// The same taking over `node`'s reference: emptied on success, kept on failure.
CTarvex_DomNode* CreateTarvexDomNodeFrom(engine::Ref<engine::Node>& node) noexcept;
// Releases a handle made by CreateTarvexDomNode (null: nothing).
void DestroyTarvexDomNode(CTarvex_DomNode* pHandle) noexcept;
// True when the node's type is exactly `expected`.
bool IsNodeType(int32_t expected, engine::Node* pNode) noexcept;
// First text-or-CDATA child: 1 found, 0 none, -1 failure.
int32_t FindTextChild(engine::Node* pNode, int32_t* pType, engine::Ref<engine::Node>* pFound) noexcept;
engine::Ref<engine::Document> GetOwnerDocumentOfNode(engine::Node* pNode) noexcept;
// Copies srcLen units and a NUL into dest when destSize >= srcLen + 1: code 0,
// else 3 (dest untouched), or 1 when a pointer is missing.
uint32_t SetOutputString(char16_t* pDest, uint64_t destSize, const char16_t* pSrc,
                         uint64_t srcLen) noexcept;

}  // namespace tvx
