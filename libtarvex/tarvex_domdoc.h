// CTarvex_DomDoc: one engine document and an optional block of application
// data (opaque bytes written behind the XML text in a combined image). The
// flat API hands out a pointer to one as its document handle. It knows
// nothing of node objects. Records use the unit "libtarvex/tarvex_domdoc".
#pragma once

#include <cstdint>

#include "libtarvex/engine/engine.h"
#include "libtarvex/tarvex_docbase.h"

namespace tvx {

class CTarvex_DomDoc final : public CTarvex_DocBase {
 public:
  CTarvex_DomDoc() noexcept = default;
  ~CTarvex_DomDoc() override;

  // Makes the engine document (releasing a previous one).
  bool InitializeWrapper() noexcept;
  // Loads NUL-terminated UTF-16 XML text.
  bool LoadXMLData(const char16_t* pXMLData) noexcept;
  // Loads UTF-8 XML text directly (same records and result as LoadXMLData
  // would give for the same text converted to UTF-16).
  bool LoadXMLUtf8(const uint8_t* pBytes, uint64_t size) noexcept;
  bool LoadXMLFile(const char16_t* pszXmlFileName) noexcept;
  // Adds the XML declaration and the root element; result code 0, 1 or 2.
  uint32_t CreateNewDocWrapper(const char16_t* pRootName, const char16_t* pszVersion,
                               const char16_t* pszEncoding) noexcept;
  bool SaveDoc(const char16_t* pFilePath) noexcept;
  bool SetPropertyDoc(const char16_t* pName, const char16_t* pValue) noexcept;
  // The combined image by the two-call size protocol.
  uint64_t GetXMLandAppDataBinDoc(uint8_t* pDataBuf, uint64_t dataBufSize,
                                  uint32_t* pErrCode) noexcept;
  uint64_t GetAppDataDoc(uint8_t* pBuf, uint64_t bufSize, uint32_t* pErrCode) noexcept;
  bool SetAppDataDoc(const uint8_t* pAppData, uint64_t size) noexcept;
  // The first child of the document node that is an element, or empty.
  void GetRootElemetNode(engine::Ref<engine::Node>& node) noexcept;
  // XPath from the document node; code 0, or 1 with a record on failure.
  engine::Ref<engine::NodeList> SelectNodesByXpath(const char16_t* pXPath,
                                                   uint32_t& code) noexcept;

  engine::Document* EngineDocument() const noexcept { return m_pXMLdata.get(); }

 private:
  engine::Ref<engine::Document> m_pXMLdata;
  uint8_t* m_pAppData = nullptr;
  uint64_t m_AppDataSize = 0;
};

}  // namespace tvx
