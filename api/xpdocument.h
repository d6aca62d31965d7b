// CXpDocument: the document behind a traverser-API handle. It holds one flat
// document (CTarvex_DomDoc) and owns everything handed out for it: every
// traverser (and through them every node record) and every serialization
// buffer. All of it is released when the object is destroyed (xpCloseDoc).
// Records use the unit "tarvex/xpdocument".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "libtarvex/heap.h"
#include "libtarvex/tarvex_docbase.h"
#include "libtarvex/tarvex_domdoc.h"

namespace tvx {

class CXpTraverser;

class CXpDocument : public CTarvex_DocBase {
 public:
  CXpDocument() noexcept = default;
  ~CXpDocument() override;

  // Loads a file as XML, or else as a combined image. Result code.
  virtual uint32_t OpenFile(const char16_t* pFilePath) noexcept;
  // A combined image (bytes given) or a new document with the root element
  // pRootName ("root" when null). Result code.
  virtual uint32_t CreateFromBinary(const uint8_t* pBytes, uint64_t size,
                                    const char16_t* pRootName) noexcept;
  // Saves the XML text (saveOption must be 1). With noOverwrite an existing
  // file is never replaced (last error 105), also when it appears during the save.
  virtual uint32_t SaveToFile(const char16_t* pFilePath, uint32_t saveOption,
                              bool noOverwrite) noexcept;
  // mode 3: the combined image, mode 2: the application data, in a new buffer
  // that the document owns until it is destroyed.
  virtual uint32_t SerializeToBuffer(uint8_t** ppBuf, uint64_t* pSize, uint32_t mode) noexcept;
  virtual CXpTraverser* GetRootTraverser() noexcept;
  virtual uint32_t SetApplicationData(const uint8_t* pBytes, uint64_t size) noexcept;
  // Takes ownership of node (also on failure, when it is deleted).
  virtual CXpTraverser* CreateTraverser(PNODE node) noexcept;
  virtual uint32_t GetLastErrorCode() const noexcept { return m_lastError; }
  // The flat document it holds (null before a load or creation).
  CTarvex_DomDoc* FlatDocument() const noexcept { return m_pXMLdata.get(); }
  virtual void SetLastErrorCode(uint32_t code) noexcept { m_lastError = code; }
  virtual bool SetDocumentProperty(const char16_t* pName, const char16_t* pValue) noexcept;
  // One allocation of exactly the file size (files below 2 GiB) and one read.
  // The buffer comes from malloc; the caller frees it.
  virtual uint32_t ReadWholeFile(const char16_t* pFilePath, uint8_t** ppBuf,
                                 uint64_t* pSize) noexcept;

  // Files of this size or more are refused by ReadWholeFile.
  static constexpr uint64_t kMaxFileSize = 0x80000000ull;

 private:
  HTVXDOC FlatHandle() const noexcept;
  uint32_t SaveWithoutOverwrite(const char16_t* pFilePath, bool& refusedExisting) noexcept;
  uint32_t ClassifySaveFailure(const char16_t* pFilePath) const noexcept;

  std::unique_ptr<CTarvex_DomDoc> m_pXMLdata;
  // Every traverser handed out, kept until the document goes: a vector, so
  // that handing one out costs the same however many there are.
  std::vector<std::unique_ptr<CXpTraverser>> m_traversers;
  struct OwnedBuffer {
    HeapPtr<uint8_t> data;
    uint64_t size = 0;
  };
  std::map<const uint8_t*, OwnedBuffer> m_buffers;
  uint32_t m_lastError = XPERR_NONE;
};

}  // namespace tvx
