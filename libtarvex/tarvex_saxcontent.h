// CTarvex_saxContent: the content handler of the image divider. It remembers
// the local name of the root element and stops the parse (returns kFail) when
// the root element itself ends. Records use the unit
// "libtarvex/tarvex_saxcontent".
#pragma once

#include <cstdint>

#include "libtarvex/engine/engine.h"

namespace tvx {

// Copies a name that is not terminated into a new NUL-terminated string from
// malloc (the caller frees it). 0 on success, 1 on failure (with a record).
int ConvertLocalnameToWchar(const char16_t* pwchLocalName, int32_t cchLocalName,
                            char16_t** ppConverted) noexcept;

class CTarvex_saxContent final : public engine::SaxContentHandler {
 public:
  CTarvex_saxContent() noexcept = default;
  ~CTarvex_saxContent() override;
  CTarvex_saxContent(const CTarvex_saxContent&) = delete;
  CTarvex_saxContent& operator=(const CTarvex_saxContent&) = delete;

  engine::Status StartElement(const char16_t* pwchNamespaceUri, int32_t cchNamespaceUri,
                              const char16_t* pwchLocalName, int32_t cchLocalName,
                              const char16_t* pwchQName, int32_t cchQName) noexcept override;
  engine::Status EndElement(const char16_t* pwchNamespaceUri, int32_t cchNamespaceUri,
                            const char16_t* pwchLocalName, int32_t cchLocalName,
                            const char16_t* pwchQName, int32_t cchQName) noexcept override;

  // The local name of the first element that started, or null.
  const char16_t* RootName() const noexcept { return m_pRootName; }
  // The root element has ended; the parse was stopped there.
  bool XmlEnded() const noexcept { return m_bXmlEnd; }
  // The first element has started.
  bool RootStarted() const noexcept { return m_bRootStarted; }

 private:
  char16_t* m_pRootName = nullptr;
  bool m_bXmlEnd = false;
  bool m_bRootStarted = false;
  // Open elements; the root has ended when an end brings it back to 0, so an
  // element nested inside the root that carries the root's name never ends
  // the pass.
  uint64_t m_nDepth = 0;
};

}  // namespace tvx
