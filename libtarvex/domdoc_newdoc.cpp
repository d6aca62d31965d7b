// Building a new document: an XML declaration and an empty root element.
// The caller's version and encoding become part of the declaration's text,
// so both are checked against the forms XML allows for them first; anything
// else could close the declaration early and inject markup.
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <string>

#include "libtarvex/domdoc_status.h"
#include "libtarvex/tarvex_domdoc.h"
#include "logging/log.h"

namespace tvx {

using domdoc::FailureOf;
using domdoc::kBadParameter;
using domdoc::kFailed;
using domdoc::kOk;
using log::LOG_ERROR;

namespace {

bool IsAsciiDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// VersionNum: "1." followed by one or more digits.
bool IsVersionNum(const char16_t* v) noexcept {
  if (v[0] != u'1' || v[1] != u'.' || !IsAsciiDigit(v[2])) return false;
  for (const char16_t* p = v + 3; *p != 0; ++p)
    if (!IsAsciiDigit(*p)) return false;
  return true;
}

// EncName: [A-Za-z] ([A-Za-z0-9._] | '-')*
bool IsEncName(const char16_t* e) noexcept {
  if (!IsAsciiLetter(e[0])) return false;
  for (const char16_t* p = e + 1; *p != 0; ++p)
    if (!IsAsciiLetter(*p) && !IsAsciiDigit(*p) && *p != u'.' && *p != u'_' && *p != u'-')
      return false;
  return true;
}

// Appends node as the last child of the document node; false with a record.
bool AppendToDocument(engine::Document& document, engine::Node* node) noexcept {
  engine::Ref<engine::Node> documentNode;
  engine::Ref<engine::Node> appended;
  engine::Status status = document.GetDocumentNode(documentNode);
  if (!engine::Failed(status) && documentNode) status = documentNode->AppendChild(node, appended);
  if (engine::Failed(status) || !appended) {
    TVX_LOG(LOG_ERROR, FailureOf(status), "appendChild() failed.");
    return false;
  }
  return true;
}

}  // namespace

uint32_t CTarvex_DomDoc::CreateNewDocWrapper(const char16_t* pRootName,
                                             const char16_t* pszVersion,
                                             const char16_t* pszEncoding) noexcept {
  if (pRootName == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pRootName is NULL.");
    return kBadParameter;
  }
  // An encoding that no converter writes would fail every later save.
  if ((pszVersion != nullptr && !IsVersionNum(pszVersion)) ||
      (pszEncoding != nullptr &&
       (!IsEncName(pszEncoding) || !engine::HasEncodingConverter(pszEncoding)))) {
    TVX_LOG(LOG_ERROR, 0, "invalid version or encoding. pszVersion[%s] pszEncoding[%s]",
            pszVersion, pszEncoding);
    return kBadParameter;
  }
  if (!BeginReplacingTree()) return kFailed;

  std::u16string data;
  try {
    data.append(u"version=\"")
        .append(pszVersion != nullptr ? pszVersion : u"1.0")
        .append(u"\" encoding=\"")
        .append(pszEncoding != nullptr ? pszEncoding : u"utf-8")
        .append(u"\"");
  } catch (...) {
    // Out of memory for the declaration's text: stop before the engine is called.
    return kFailed;
  }

  engine::Ref<engine::Node> declaration;
  engine::Status status = m_pXMLdata->CreateProcessingInstruction(u"xml", data.c_str(), declaration);
  if (engine::Failed(status) || !declaration) {
    TVX_LOG(LOG_ERROR, FailureOf(status), "createProcessingInstruction() failed.");
    return kFailed;
  }
  if (!AppendToDocument(*m_pXMLdata, declaration.get())) return kFailed;

  engine::Ref<engine::Node> root;
  status = m_pXMLdata->CreateElement(pRootName, root);
  if (engine::Failed(status) || !root) {
    TVX_LOG(LOG_ERROR, FailureOf(status), "createElement() failed.");
    return kFailed;
  }
  if (!AppendToDocument(*m_pXMLdata, root.get())) return kFailed;
  return kOk;
}

}  // namespace tvx
