// Text, value and attribute routines of the node handle: the two readings of
// an element's content (first text child, whole text), the three ways of
// writing it, and attribute access by name or through attribute nodes.
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <string>

#include "libtarvex/tarvex_domnode.h"
#include "logging/log.h"

namespace tvx {

using engine::Failed;
using engine::Ref;
using log::LOG_ERROR;
using log::LOG_WARNING;

namespace {

constexpr uint32_t kVtNull = 1;  // what an element's value reads as: no string

bool IsTextKind(int32_t type) noexcept {
  return type == engine::kTextNode || type == engine::kCDataNode;
}

// An attribute's value is its text child, as in the DOM: both readings give
// the value, and every write replaces it (an attribute holds no CDATA).
bool IsAttributeNode(engine::Node* node) noexcept { return !Failed(node->QueryAttribute()); }

// Element interface check shared by every write that only elements allow.
bool QueryElementLogged(engine::Node* node) noexcept {
  const engine::Status s = node->QueryElement();
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "QueryInterface() failed.");
    return false;
  }
  return true;
}

// Copies a string result into the caller's buffer (when given). On failure the
// code becomes SetOutputString's and the caller returns 0.
bool CopyResult(char16_t* pBuf, uint64_t bufSize, const std::u16string& text,
                uint32_t* pErrCode) noexcept {
  if (!pBuf) return true;
  const uint32_t rc = SetOutputString(pBuf, bufSize, text.c_str(), text.size());
  if (rc != 0) {
    TVX_LOG(LOG_ERROR, 0, "SetOutputString() failed.");
    *pErrCode = rc;
    return false;
  }
  return true;
}

// An engine call that succeeds but hands back nothing is a failure here.
engine::Status Missing(engine::Status s) noexcept { return Failed(s) ? s : engine::kFail; }

// The node's engine text; false with a record and code 1 on failure.
bool ReadText(engine::Node* node, std::u16string& text, uint32_t* pErrCode) noexcept {
  const engine::Status s = node->GetText(text);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "get_text() failed.");
    *pErrCode = 1;
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The text of the node's first text-or-CDATA child ("" when none); false with
// a record and code 1 on failure.
bool FirstTextChildValue(engine::Node* node, std::u16string& value, uint32_t* pErrCode) noexcept {
  Ref<engine::NodeList> children;
  int64_t length = 0;
  engine::Status s = node->GetChildNodes(children);
  if (!Failed(s)) s = children ? children->GetLength(length) : engine::kFail;
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "get_length() failed.");
    *pErrCode = 1;
    return false;
  }
  for (int64_t i = 0; i < length; ++i) {
    Ref<engine::Node> child;
    s = children->GetItem(i, child);
    if (Failed(s) || !child) {
      TVX_LOG(LOG_ERROR, Missing(s), "get_item() failed.");
      *pErrCode = 1;
      return false;
    }
    int32_t type = 0;
    s = child->GetNodeType(type);
    if (Failed(s)) {
      TVX_LOG(LOG_ERROR, s, "get_nodeType() failed.");
      *pErrCode = 1;
      return false;
    }
    if (!IsTextKind(type)) continue;
    return ReadText(child.get(), value, pErrCode);
  }
  return true;
}

}  // namespace

uint64_t CTarvex_DomNode::GetNodeValue(char16_t* pBuf, uint64_t bufSize,
                                       uint32_t* pErrCode) noexcept {
  if (!pErrCode) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return 0;
  }
  *pErrCode = 0;
  std::u16string value;
  // An attribute's text is its text child's (a declaration's is its URI).
  const bool read = IsAttributeNode(m_pNode.get()) ? ReadText(m_pNode.get(), value, pErrCode)
                                                   : FirstTextChildValue(m_pNode.get(), value, pErrCode);
  if (!read) return 0;
  if (!CopyResult(pBuf, bufSize, value, pErrCode)) return 0;
  return value.size();
}

uint64_t CTarvex_DomNode::GetNodeText(char16_t* pBuf, uint64_t bufSize,
                                      uint32_t* pErrCode) noexcept {
  if (!pErrCode) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return 0;
  }
  *pErrCode = 0;
  if (!IsAttributeNode(m_pNode.get()) && !QueryElementLogged(m_pNode.get())) {
    *pErrCode = 1;
    return 0;
  }
  std::u16string text;
  if (!ReadText(m_pNode.get(), text, pErrCode)) return 0;
  if (text.empty()) {
    TVX_LOG(LOG_WARNING, 0, "valueSize is 0.");
    return 0;
  }
  if (!CopyResult(pBuf, bufSize, text, pErrCode)) return 0;
  return text.size();
}

uint32_t CTarvex_DomNode::SetNodeText(const char16_t* pValue) noexcept {
  if (!IsAttributeNode(m_pNode.get()) && !QueryElementLogged(m_pNode.get())) return 1;
  const engine::Status s = m_pNode->PutText(pValue ? pValue : u"");
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "put_text() failed.");
    return 1;
  }
  return 0;
}

uint32_t CTarvex_DomNode::SetNodeValueAsCDATA(const char16_t* pValue) noexcept {
  if (!pValue) {
    TVX_LOG(LOG_ERROR, 0, "pValue is NULL.");
    return 2;
  }
  if (IsAttributeNode(m_pNode.get())) return SetNodeText(pValue);
  if (!QueryElementLogged(m_pNode.get())) return 1;

  Ref<engine::Document> document;
  engine::Status s = m_pNode->GetOwnerDocument(document);
  if (Failed(s) || !document) {
    TVX_LOG(LOG_ERROR, Missing(s), "get_ownerDocument() failed.");
    return 1;
  }
  Ref<engine::Node> section;
  s = document->CreateCDATASection(pValue, section);
  if (Failed(s) || !section) {
    TVX_LOG(LOG_ERROR, Missing(s), "createCDATASection() failed.");
    return 1;
  }
  // A section that cannot be appended stays outside the tree and is freed
  // with its last reference here.
  Ref<engine::Node> appended;
  s = m_pNode->AppendChild(section.get(), appended);
  if (Failed(s) || !appended) {
    TVX_LOG(LOG_ERROR, Missing(s), "appendChild() failed.");
    return 1;
  }
  return 0;
}

uint32_t CTarvex_DomNode::SetTextChildValue(const char16_t* pValue, int32_t isCDATA) noexcept {
  if (IsAttributeNode(m_pNode.get())) return SetNodeText(pValue);
  int32_t type = 0;
  Ref<engine::Node> existing;
  const int32_t found = FindTextChild(m_pNode.get(), &type, &existing);
  if (found < 0) return 1;

  Ref<engine::Document> document = GetOwnerDocumentOfNode(m_pNode.get());
  if (!document) {
    TVX_LOG(LOG_ERROR, engine::kFail, "failed to get owner document or create new child node.");
    return 1;
  }

  // An existing child keeps its kind; the flag only decides for a new one.
  const bool asCDATA = (found == 1) ? (type == engine::kCDataNode) : (isCDATA != 0);
  const char16_t* value = pValue ? pValue : u"";
  Ref<engine::Node> fresh;
  engine::Status s = asCDATA ? document->CreateCDATASection(value, fresh)
                             : document->CreateTextNode(value, fresh);
  if (Failed(s) || !fresh) {
    TVX_LOG(LOG_ERROR, Missing(s), "failed to get owner document or create new child node.");
    return 1;
  }

  Ref<engine::Node> result;
  s = (found == 1) ? m_pNode->ReplaceChild(fresh.get(), existing.get(), result)
                   : m_pNode->AppendChild(fresh.get(), result);
  return (Failed(s) || !result) ? 1 : 0;
}

Ref<engine::NamedNodeMap> CTarvex_DomNode::GetAttributeList(uint32_t* pErrCode) noexcept {
  uint32_t sink = 0;
  uint32_t& code = pErrCode ? *pErrCode : sink;
  Ref<engine::NamedNodeMap> attributes;
  const engine::Status s = m_pNode->GetAttributes(attributes);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "get_attributes() failed.");
    code = 1;
    return {};
  }
  if (!attributes) {
    TVX_LOG(LOG_WARNING, 0, "pAttributeList is NULL.");
    code = 1;
    return {};
  }
  code = 0;
  return attributes;
}

uint64_t CTarvex_DomNode::GetAttributeValueOnNode(char16_t* pBuf, uint64_t bufSize,
                                                  uint32_t* pErrCode) noexcept {
  uint32_t sink = 0;
  uint32_t& code = pErrCode ? *pErrCode : sink;
  code = 0;
  std::u16string value;
  bool isNull = false;
  const engine::Status s = m_pNode->GetNodeValue(value, isNull);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "get_nodeValue() failed.");
    code = 1;
    return 0;
  }
  if (isNull) {
    TVX_LOG(LOG_ERROR, 0, "elementValue.vt is not VT_BSTR. vt[%u]", kVtNull);
    code = 1;
    return 0;
  }
  // The length comes back even after a short buffer, so the caller learns
  // the size it needs.
  if (pBuf) code = SetOutputString(pBuf, bufSize, value.c_str(), value.size());
  return value.size();
}

uint32_t CTarvex_DomNode::PutAttributeValueOnNode(const char16_t* pAttributeValue) noexcept {
  if (!pAttributeValue) {
    TVX_LOG(LOG_ERROR, 0, "pAttributeValue is NULL.");
    return 2;
  }
  engine::Status s = m_pNode->QueryAttribute();
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "QueryInterface() failed.");
    return 1;
  }
  s = m_pNode->PutValue(pAttributeValue);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "put_value() failed.");
    return 1;
  }
  return 0;
}

uint32_t CTarvex_DomNode::SetAttributeOnNode(const char16_t* pAttributeName,
                                             const char16_t* pAttributeValue) noexcept {
  if (!pAttributeName || !pAttributeValue) {
    TVX_LOG(LOG_ERROR, 0, "bad parameter. pAttributeName[0x%p] pAttributeValue[0x%p]",
            pAttributeName, pAttributeValue);
    return 2;
  }
  if (!QueryElementLogged(m_pNode.get())) return 1;
  const engine::Status s = m_pNode->SetAttribute(pAttributeName, pAttributeValue);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "setAttribute() failed.");
    return 1;
  }
  return 0;
}

uint32_t CTarvex_DomNode::RemoveAttributeOnNode(const char16_t* pAttributeName) noexcept {
  if (!QueryElementLogged(m_pNode.get())) return 1;
  // A missing name cannot name an attribute: refused like an engine failure.
  const engine::Status s =
      pAttributeName ? m_pNode->RemoveAttribute(pAttributeName) : engine::kPointer;
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "removeAttribute() failed.");
    return 1;
  }
  return 0;
}

}  // namespace tvx
