// Exported byte-image functions: documents from UTF-8 bytes or combined
// images, the combined image of a document, and its application data.
#define TVX_LOG_UNIT "tarvex/tarvex"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "libtarvex/heap.h"
#include "logging/log.h"
#include "platform/utf.h"
#include "api/api.h"
#include "libtarvex/byte_to_wide.h"
#include "libtarvex/divider.h"
#include "api/flat_support.h"
#include "api/new_document.h"
#include "api/document_loads.h"
#include "libtarvex/failure_slots.h"

using tvx::CTarvex_DomDoc;
using tvx::api::FlatDoc;
using tvx::api::RunGuarded;
using tvx::api::ToHandle;
using tvx::log::LOG_ERROR;

namespace {

using Utf16Text = tvx::HeapPtr<char16_t>;

// A byte range of the caller's buffer.
struct Bytes {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

// The XML text as the document object will load it: the caller's bytes
// directly when they are valid UTF-8, else their UTF-16 conversion (which
// turns malformed sequences into U+FFFD). The UTF-16 text ends at the first
// NUL, so the direct form stops there too.
struct XmlText {
  Bytes utf8;  // used when `utf16` is empty
  Utf16Text utf16;
};

// Prepares the text; false when the conversion failed (its records written).
bool PrepareXmlText(Bytes xml, XmlText& text) noexcept {
  if (xml.size != 0) {
    const void* nul = std::memchr(xml.data, 0, xml.size);
    const uint64_t loaded =
        nul ? static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - xml.data) : xml.size;
    if (tvx::platform::IsValidUtf8(xml.data, loaded)) {
      text.utf8 = {xml.data, loaded};
      return true;
    }
  }
  char16_t* converted = nullptr;
  if (tvx::ByteToWideChar(xml.data, xml.size, &converted) == 0) return false;
  text.utf16.reset(converted);
  return true;
}

bool LoadText(CTarvex_DomDoc& doc, const XmlText& text) noexcept {
  if (text.utf16) return doc.LoadXMLData(text.utf16.get());
  return doc.LoadXMLUtf8(text.utf8.data, text.utf8.size);
}

// Gives the loaded document its application data; null with RC_FAILED when
// that fails.
CTarvex_DomDoc* WithAppData(std::unique_ptr<CTarvex_DomDoc> doc, Bytes appData,
                            uint32_t* pErrCode) noexcept {
  if (appData.size != 0 && !doc->SetAppDataDoc(appData.data, appData.size)) {
    TVX_LOG(LOG_ERROR, 0, "SetAppDataDoc() failed.");
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return doc.release();
}

// Makes the document from the prepared text and application data; null
// with RC_FAILED after any failure.
CTarvex_DomDoc* MakeDocument(const XmlText& text, Bytes appData, bool keepBlanks,
                             uint32_t* pErrCode) noexcept {
  *pErrCode = RC_OK;
  std::unique_ptr<CTarvex_DomDoc> doc = tvx::api::NewInitializedDocument(pErrCode);
  if (!doc) return nullptr;
  doc->KeepBlanks(keepBlanks);
  if (!LoadText(*doc, text)) {
    TVX_LOG(LOG_ERROR, 0, "LoadXMLData() failed.");
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return WithAppData(std::move(doc), appData, pErrCode);
}

// A combined image divided and loaded in one parse. False (nothing
// recorded, nothing stored) when it must go through the SAX pass instead;
// true when `made` is the result, null after a failure with its record.
bool MakeDocumentInOnePass(Bytes image, bool keepBlanks, CTarvex_DomDoc*& made,
                           uint32_t* pErrCode) noexcept {
  std::unique_ptr<CTarvex_DomDoc> doc(new (std::nothrow) CTarvex_DomDoc());
  tvx::ImageBoundary boundary;
  if (doc) doc->KeepBlanks(keepBlanks);
  if (!doc || !tvx::DivideAndLoadInOnePass(image.data, image.size, *doc, boundary)) return false;
  *pErrCode = RC_OK;
  const Bytes appData{image.data + boundary.xmlSize, image.size - boundary.xmlSize};
  made = WithAppData(std::move(doc), appData, pErrCode);
  return true;
}

}  // namespace

HTVXDOC tvx::api::LoadBinDocument(const uint8_t* pXMLbyteData, uint64_t dataSize,
                                  uint32_t withAppData, bool keepBlanks,
                                  uint32_t* pErrCode) noexcept {
  if (!pXMLbyteData || !pErrCode) {
    TVX_LOG(LOG_ERROR, 0, "Bad parameter. pXMLbyteData[0x%p] pErrCode[0x%p]", pXMLbyteData,
            pErrCode);
    if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
    tvx::NoteFailure(tvx::FailureGroup::kLoad, TVX_FAILURE_ARGUMENT, 0, u"The arguments were refused.");
    return nullptr;
  }
  Bytes xml{pXMLbyteData, dataSize};
  Bytes appData;
  XmlText text;
  if (withAppData == 1) {
    CTarvex_DomDoc* made = nullptr;
    if (MakeDocumentInOnePass(xml, keepBlanks, made, pErrCode)) return ToHandle(made);
    tvx::ImageBoundary boundary;
    uint32_t rc = tvx::FindImageBoundary(pXMLbyteData, dataSize, boundary);
    if (rc == RC_OK) {
      xml.size = boundary.xmlSize;
      if (boundary.hasAppData) appData = {pXMLbyteData + xml.size, dataSize - xml.size};
      if (!PrepareXmlText(xml, text)) {
        TVX_LOG(LOG_ERROR, 0, "ByteToWideChar() failed.");  // the divider's own record
        rc = RC_FAILED;
      }
    }
    *pErrCode = rc;
    if (rc != RC_OK) {
      TVX_LOG(LOG_ERROR, 0, "DivideXMLandAppData() failed.");
      return nullptr;
    }
  } else {
    if (const uint32_t rc = tvx::CheckXmlPartSize(dataSize); rc != RC_OK) {
      *pErrCode = rc;
      return nullptr;
    }
    if (!PrepareXmlText(xml, text)) {
      TVX_LOG(LOG_ERROR, 0, "ByteToWideChar() failed.");
      *pErrCode = RC_FAILED;
      return nullptr;
    }
  }
  return ToHandle(MakeDocument(text, appData, keepBlanks, pErrCode));
}

namespace {

bool BadDocumentAndCode(uint32_t line, HTVXDOC document, uint32_t* pErrCode) noexcept {
  return tvx::api::BadPointerAndCode(TVX_LOG_UNIT, line, u"document", document, pErrCode);
}

}  // namespace

TVX_EXPORT HTVXDOC CreateDocByBin(const uint8_t* pXMLbyteData, uint64_t dataSize,
                                  uint32_t withAppData, uint32_t* pErrCode) {
  tvx::FailureAttempt attempt(tvx::FailureGroup::kLoad);
  return RunGuarded<HTVXDOC>(nullptr, pErrCode, [&] {
    HTVXDOC made = tvx::api::LoadBinDocument(pXMLbyteData, dataSize, withAppData, false, pErrCode);
    attempt.Finish(made != nullptr);
    return made;
  });
}

TVX_EXPORT uint64_t GetXMLandAppDataBin(HTVXDOC document, uint8_t* pDataBuf, uint64_t dataBufSize,
                                        uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (BadDocumentAndCode(__LINE__, document, pErrCode)) return 0;
    return FlatDoc(document)->GetXMLandAppDataBinDoc(pDataBuf, dataBufSize, pErrCode);
  });
}

TVX_EXPORT uint64_t GetAppData(HTVXDOC document, uint8_t* pBuf, uint64_t bufSize,
                               uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (BadDocumentAndCode(__LINE__, document, pErrCode)) return 0;
    return FlatDoc(document)->GetAppDataDoc(pBuf, bufSize, pErrCode);
  });
}

TVX_EXPORT uint32_t SetAppData(HTVXDOC document, const uint8_t* pAppData, uint64_t appDataSize) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!document || (appDataSize != 0 && !pAppData)) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. document[0x%p] pAppData[0x%p]", document, pAppData);
      return RC_BAD_PARAMETER;
    }
    const uint8_t* data = appDataSize == 0 ? nullptr : pAppData;
    return FlatDoc(document)->SetAppDataDoc(data, appDataSize) ? RC_OK : RC_FAILED;
  });
}
