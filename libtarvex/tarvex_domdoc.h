// CTarvex_DomDoc: one engine document and an optional block of application
// data (opaque bytes written behind the XML text in a combined image). The
// flat API hands out a pointer to one as its document handle. It knows
// nothing of node objects. Records use the unit "libtarvex/tarvex_domdoc".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/heap.h"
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
  // The same load without any record: makes the engine document when there
  // is none, and is false on any failure. For a caller that tries a load
  // first and takes another way, with its own records, when it fails.
  bool TryLoadXMLUtf8(const uint8_t* pBytes, uint64_t size) noexcept;
  bool LoadXMLFile(const char16_t* pszXmlFileName) noexcept;
  // Loads bytes in any encoding a file may use, as LoadXMLFile reads a file.
  bool LoadXMLBytes(const uint8_t* pBytes, uint64_t size) noexcept;
  // Whether the following loads keep white-space-only text (default: dropped).
  void KeepBlanks(bool keep) noexcept { m_keepBlanks = keep; }
  // Every failed load above, TryLoadXMLUtf8 aside, notes its failure in the
  // calling thread's load-failure slot.
  // Adds the XML declaration and the root element; result code 0, 1 or 2.
  uint32_t CreateNewDocWrapper(const char16_t* pRootName, const char16_t* pszVersion,
                               const char16_t* pszEncoding) noexcept;
  // Writes the XML text beside the file and renames it over it. With
  // noOverwrite an existing file is never replaced.
  bool SaveDoc(const char16_t* pFilePath, bool noOverwrite = false) noexcept;
  bool SaveDocWith(const engine::SaveOptions& options, const char16_t* pFilePath) noexcept;
  // The XML text with options by the byte protocol (RC_* codes), kept
  // between the two calls while the tree and the options stay the same.
  uint64_t SerializeWith(const engine::SaveOptions& options, uint8_t* pBuf, uint64_t bufSize,
                         uint32_t* pErrCode) noexcept;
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
  bool SaveSucceeded(engine::Status status) const noexcept;
  // Tests install an engine document of their own through it.
  friend class DomDocTestAccess;

  // The engine's serialization, cached for the two calls of the size
  // protocol; code 0 on success, else 1 or 5 with a record written.
  uint32_t SerializedImageText(const engine::SerializedText*& text) noexcept;
  void ForgetSerialization() noexcept;
  // True when there is an engine document; else false with its record.
  bool HasEngineDocument() noexcept;
  // Before the tree is replaced: an engine document must be there, and the
  // cached serialization no longer holds.
  bool BeginReplacingTree() noexcept;

  engine::Ref<engine::Document> m_pXMLdata;
  HeapPtr<uint8_t> m_pAppData;
  uint64_t m_AppDataSize = 0;

  // Valid while m_serializedValid and the engine document's revision is
  // still m_serializedRevision.
  engine::SerializedText m_serialized;
  uint64_t m_serializedRevision = 0;
  bool m_serializedValid = false;

  // SerializeWith's text, valid for m_textRevision and m_textOptions.
  engine::SerializedText m_text;
  uint64_t m_textRevision = 0;
  engine::SaveOptions m_textOptions;

  bool m_keepBlanks = false;
  // Before a load: the engine document takes the blank-text choice.
  bool PrepareLoad() noexcept;
};

}  // namespace tvx
