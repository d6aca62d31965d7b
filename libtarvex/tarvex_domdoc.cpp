// The document object: making the engine document, loading it from text or
// from a file, saving it, engine properties, the root element and XPath from
// the document node. The combined image and the application data are in
// domdoc_image.cpp, building a new document in domdoc_newdoc.cpp.
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <cstring>
#include <string>

#include "libtarvex/domdoc_status.h"
#include "libtarvex/failure_slots.h"
#include "libtarvex/tarvex_domdoc.h"
#include "logging/log.h"
#include "platform/large_copy.h"
#include "platform/utf.h"

namespace tvx {

using domdoc::FailureOf;
using log::LOG_ERROR;
using log::LOG_WARNING;

CTarvex_DomDoc::~CTarvex_DomDoc() = default;

bool CTarvex_DomDoc::InitializeWrapper() noexcept {
  // The old document goes before the new one is made, so a failed creation leaves the object
  // without a document, not with the former one.
  m_pXMLdata.reset();
  ForgetSerialization();
  const engine::Status status = engine::Document::Create(m_pXMLdata);
  // A good status without a document counts as a failure too, since later calls rely on the
  // pointer alone.
  if (engine::Failed(status) || !m_pXMLdata) {
    m_pXMLdata.reset();
    TVX_LOG(LOG_ERROR, FailureOf(status), "CreateInstance() failed.");
    return false;
  }
  return true;
}

bool CTarvex_DomDoc::HasEngineDocument() noexcept {
  if (m_pXMLdata) return true;
  TVX_LOG(LOG_ERROR, 0, "m_pXMLdata is NULL.");
  return false;
}

// Shared first step of the loads that write records. The blank-text choice is passed on at each
// load, so a KeepBlanks call made after the document was created still counts for the next one.
bool CTarvex_DomDoc::BeginReplacingTree() noexcept {
  if (!HasEngineDocument()) return false;
  ForgetSerialization();
  m_pXMLdata->SetKeepBlanks(m_keepBlanks);
  return true;
}

bool CTarvex_DomDoc::LoadXMLData(const char16_t* pXMLData) noexcept {
  if (pXMLData == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pXMLData is NULL.");
    return false;
  }
  if (!BeginReplacingTree()) return false;
  bool ok = true;
  const engine::Status status = m_pXMLdata->LoadXML(pXMLData, ok);
  // The engine answers twice, by the status and by ok; the load holds only when both are good,
  // here and in the other loads.
  if (engine::Failed(status) || !ok) {
    // Converted text: its offsets are not the caller's bytes.
    NoteLoadFailure(m_pXMLdata->GetParseError(), false);
    TVX_LOG(LOG_ERROR, status, "loadXML() failed. pXMLData[%s]", pXMLData);
    return false;
  }
  return true;
}

bool CTarvex_DomDoc::LoadXMLUtf8(const uint8_t* pBytes, uint64_t size) noexcept {
  if (pBytes == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pXMLData is NULL.");
    return false;
  }
  if (!BeginReplacingTree()) return false;
  bool ok = true;
  const engine::Status status =
      m_pXMLdata->LoadUtf8(reinterpret_cast<const char*>(pBytes), size, ok);
  if (!engine::Failed(status) && ok) return true;
  // The engine parsed the caller's own bytes, so its byte offset is meaningful and is kept, unlike
  // in LoadXMLData.
  NoteLoadFailure(m_pXMLdata->GetParseError(), true);
  // The text is converted only for the record, so the common path stays a
  // single pass over the bytes.
  try {
    const std::u16string text = platform::Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(pBytes), static_cast<size_t>(size)));
    TVX_LOG(LOG_ERROR, status, "loadXML() failed. pXMLData[%s]", text.c_str());
  } catch (...) {
    // Without memory for the text, the record names what it can.
    TVX_LOG(LOG_ERROR, status, "loadXML() failed. pXMLData[%s]", u"");
  }
  return false;
}

bool CTarvex_DomDoc::TryLoadXMLUtf8(const uint8_t* pBytes, uint64_t size) noexcept {
  if (pBytes == nullptr) return false;
  // The steps of BeginReplacingTree are repeated here because that function logs when the document
  // is missing, and this one must stay silent. A missing document is created instead.
  if (!m_pXMLdata && engine::Failed(engine::Document::Create(m_pXMLdata))) {
    m_pXMLdata.reset();
    return false;
  }
  if (!m_pXMLdata) return false;
  ForgetSerialization();
  m_pXMLdata->SetKeepBlanks(m_keepBlanks);
  bool ok = true;
  const engine::Status status =
      m_pXMLdata->LoadUtf8(reinterpret_cast<const char*>(pBytes), size, ok);
  // The failure is neither logged nor noted in the thread's slot, so the caller's second way of
  // loading can report its own.
  return !engine::Failed(status) && ok;
}

bool CTarvex_DomDoc::LoadXMLFile(const char16_t* pszXmlFileName) noexcept {
  if (pszXmlFileName == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pszXmlFileName is NULL.");
    return false;
  }
  if (!BeginReplacingTree()) return false;
  bool ok = true;
  const engine::Status status = m_pXMLdata->Load(pszXmlFileName, ok);
  if (!engine::Failed(status) && ok) return true;

  const engine::ParseError& parseError = m_pXMLdata->GetParseError();
  NoteLoadFailure(parseError, true);
  // The word "unknown" is for the log only; the slot above received the engine's reason as it is,
  // even when empty.
  const char16_t* reason = parseError.reason.empty() ? u"unknown" : parseError.reason.c_str();
  TVX_LOG(LOG_WARNING, status, "load(%s) failed. [%s(%#08X)]", pszXmlFileName, reason,
          parseError.errorCode);
  return false;
}

bool CTarvex_DomDoc::LoadXMLBytes(const uint8_t* pBytes, uint64_t size) noexcept {
  if (pBytes == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pBytes is NULL.");
    return false;
  }
  if (!BeginReplacingTree()) return false;
  bool ok = true;
  const engine::Status status =
      m_pXMLdata->LoadBytes(reinterpret_cast<const char*>(pBytes), size, ok);
  if (!engine::Failed(status) && ok) return true;
  const engine::ParseError& parseError = m_pXMLdata->GetParseError();
  // Noted before the log record is written, with the byte offset kept because the engine read the
  // caller's bytes.
  NoteLoadFailure(parseError, true);
  const char16_t* reason = parseError.reason.empty() ? u"unknown" : parseError.reason.c_str();
  TVX_LOG(LOG_WARNING, status, "load of %u bytes failed. [%s(%#08X)]", size, reason,
          parseError.errorCode);
  return false;
}

// One record for a failed save; a character the encoding lacks is named.
bool CTarvex_DomDoc::SaveSucceeded(engine::Status status) const noexcept {
  // This status can come only from an engine call, because the callers start from kPointer when
  // there is no document. So m_pXMLdata is set here and can name the character.
  if (status == engine::kUnencodable) {
    TVX_LOG(LOG_ERROR, status, "save() failed. %s", m_pXMLdata->SerializeFailure().c_str());
    return false;
  }
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "save() failed.");
    return false;
  }
  return true;
}

bool CTarvex_DomDoc::SaveDocWith(const engine::SaveOptions& options,
                                 const char16_t* pFilePath) noexcept {
  // Stands for a missing document or path, so both end in the same failure record as an engine
  // error.
  engine::Status status = engine::kPointer;
  if (m_pXMLdata && pFilePath != nullptr) status = m_pXMLdata->SaveWith(options, pFilePath);
  return SaveSucceeded(status);
}

// Answers the size question and the fill from one kept text. For a text of 10 bytes, a null pBuf
// returns 10 with kOk; a buffer of 8 returns 10 with kBufferShort and copies nothing; a buffer of
// 10 is filled and the text is released. The caller must pass a valid pErrCode, which is written
// on every path.
uint64_t CTarvex_DomDoc::SerializeWith(const engine::SaveOptions& options, uint8_t* pBuf,
                                       uint64_t bufSize, uint32_t* pErrCode) noexcept {
  if (!HasEngineDocument()) {
    *pErrCode = domdoc::kFailed;
    return 0;
  }
  const uint64_t revision = m_pXMLdata->Revision();
  // The kept text is reused only for the same tree revision and the same options. The options are
  // compared field by field, so a new field that changes the text must be added to this test.
  if (m_text.data == nullptr || m_textRevision != revision ||
      m_textOptions.lineFeed != options.lineFeed || m_textOptions.indent != options.indent) {
    // Released before the new text is made, so two large texts need not be in memory together.
    m_text = engine::SerializedText{};
    const engine::Status status = m_pXMLdata->SerializeWith(options, m_text);
    if (engine::Failed(status)) {
      // Dropping whatever was produced leaves data null, which makes the next call serialize
      // again.
      m_text = engine::SerializedText{};
      if (status == engine::kUnencodable) {
        TVX_LOG(LOG_ERROR, status, "Serialize() failed. %s", m_pXMLdata->SerializeFailure().c_str());
      } else {
        TVX_LOG(LOG_ERROR, status, "Serialize() failed.");
      }
      *pErrCode = domdoc::kFailed;
      return 0;
    }
    // Recorded only after success, with the revision read before serializing, so the key describes
    // the tree that the text was made from.
    m_textRevision = revision;
    m_textOptions = options;
  }
  const uint64_t size = m_text.size;
  if (pBuf == nullptr) {
    *pErrCode = domdoc::kOk;
    return size;
  }
  // The text stays kept here, so a retry with a larger buffer need not serialize again. The
  // returned size tells how much is needed.
  if (bufSize < size) {
    *pErrCode = domdoc::kBufferShort;
    return size;
  }
  // Copies exactly size bytes and adds no terminator; an empty text skips the copy.
  if (size != 0) platform::CopyIntoNewBuffer(pBuf, m_text.data, static_cast<size_t>(size));
  // The fill ends the protocol: the text's memory goes back.
  m_text = engine::SerializedText{};
  *pErrCode = domdoc::kOk;
  return size;
}

bool CTarvex_DomDoc::SaveDoc(const char16_t* pFilePath, bool noOverwrite) noexcept {
  // As in SaveDocWith, this status covers a missing document or path.
  engine::Status status = engine::kPointer;
  if (m_pXMLdata && pFilePath != nullptr) status = m_pXMLdata->Save(pFilePath, noOverwrite);
  return SaveSucceeded(status);
}

bool CTarvex_DomDoc::SetPropertyDoc(const char16_t* pName, const char16_t* pValue) noexcept {
  engine::Status status = engine::kPointer;
  // The name and value go to the engine unchecked; its status decides which properties and values
  // are accepted.
  if (m_pXMLdata) status = m_pXMLdata->SetProperty(pName, pValue);
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "setProperty(%s, %s) failed.", pName, pValue);
    return false;
  }
  return true;
}

void CTarvex_DomDoc::GetRootElemetNode(engine::Ref<engine::Node>& node) noexcept {
  // Emptied first, so a failure or a document without an element never leaves the caller's earlier
  // node in place. Failures write a record; a missing root element does not.
  node.reset();
  if (!HasEngineDocument()) return;
  engine::Ref<engine::Node> documentNode;
  engine::Ref<engine::NodeList> children;
  engine::Status status = m_pXMLdata->GetDocumentNode(documentNode);
  // If no document node came back, children stays empty and the next test catches it, even though
  // the status is good.
  if (!engine::Failed(status) && documentNode) status = documentNode->GetChildNodes(children);
  if (engine::Failed(status) || !children) {
    TVX_LOG(LOG_ERROR, FailureOf(status), "get_childNodes() failed.");
    return;
  }
  int64_t length = 0;
  status = children->GetLength(length);
  if (engine::Failed(status)) {
    TVX_LOG(LOG_ERROR, status, "get_length() failed.");
    return;
  }
  // The first element child is the root: the declaration, comments and
  // processing instructions before it are passed over.
  for (int64_t i = 0; i < length; ++i) {
    // A fresh reference for each turn releases the passed-over node before the next is fetched.
    engine::Ref<engine::Node> item;
    status = children->GetItem(i, item);
    if (engine::Failed(status) || !item) {
      TVX_LOG(LOG_ERROR, FailureOf(status), "get_item() failed. i[%d]", i);
      return;
    }
    int32_t type = 0;
    status = item->GetNodeType(type);
    if (engine::Failed(status)) {
      TVX_LOG(LOG_ERROR, status, "get_nodeType() failed.");
      return;
    }
    if (type == engine::kElementNode) {
      // Hands the reference over to the caller; item is not used afterwards.
      node = std::move(item);
      return;
    }
  }
}

engine::Ref<engine::NodeList> CTarvex_DomDoc::SelectNodesByXpath(const char16_t* pXPath,
                                                                 uint32_t& code) noexcept {
  engine::Ref<engine::NodeList> selected;
  engine::Status status = engine::kPointer;
  if (m_pXMLdata && pXPath != nullptr) status = m_pXMLdata->SelectNodes(pXPath, selected);
  // An expression that matches nothing must still yield a list object, because an empty reference
  // is taken as a failure.
  if (engine::Failed(status) || !selected) {
    // Nothing is noted in the thread's XPath slot here. When a surrounding FailureAttempt finishes
    // as failed with its slot still clear, it fetches the engine's own reason.
    TVX_LOG(LOG_WARNING, FailureOf(status), "selectNodes() failed.");
    code = domdoc::kFailed;
    return {};
  }
  code = domdoc::kOk;
  return selected;
}

}  // namespace tvx
