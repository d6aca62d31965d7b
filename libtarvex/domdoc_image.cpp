// The combined image (the XML text without its final CR LF, then the
// application data) by the two-call size protocol, and the application data
// itself. The serialization is kept between the size query and the fill, so
// the two calls serialize once while the tree stays unchanged.
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "libtarvex/domdoc_status.h"
#include "libtarvex/tarvex_domdoc.h"
#include "logging/log.h"
#include "platform/large_copy.h"

namespace tvx {

using domdoc::kBufferShort;
using domdoc::kFailed;
using domdoc::kOk;
using domdoc::kTooLarge;
using log::LOG_ERROR;

namespace {

// The serialization ends with CR LF, which the image leaves out.
constexpr uint64_t kFinalLineBreak = 2;

}  // namespace

void CTarvex_DomDoc::ForgetSerialization() noexcept {
  m_serializedValid = false;
  m_serializedRevision = 0;
  m_serialized = engine::SerializedText{};  // gives the memory back
}

uint32_t CTarvex_DomDoc::SerializedImageText(const engine::SerializedText*& text) noexcept {
  text = nullptr;
  if (!HasEngineDocument()) return kFailed;
  const uint64_t revision = m_pXMLdata->Revision();
  if (!m_serializedValid || m_serializedRevision != revision) {
    ForgetSerialization();
    engine::SerializedText bytes;
    const engine::Status status = m_pXMLdata->Serialize(bytes);
    if (status == engine::kUnencodable) {
      TVX_LOG(LOG_ERROR, status, "serialization failed. %s", m_pXMLdata->SerializeFailure().c_str());
      return kFailed;
    }
    if (engine::Failed(status)) {
      TVX_LOG(LOG_ERROR, status, "QueryInterface() failed.");
      return kFailed;
    }
    const uint64_t largeSize = bytes.size;
    if ((largeSize >> 32) != 0) {
      TVX_LOG(LOG_ERROR, 0, "bufSize is too large. largeSize.HigPart[%u]",
              static_cast<uint32_t>(largeSize >> 32));
      return kTooLarge;
    }
    // Shorter than its own final line break: the XML part's length would
    // wrap around, so this is a failure rather than a 4 GiB image.
    if (largeSize < kFinalLineBreak) {
      TVX_LOG(LOG_ERROR, 0, "serialization is too short. largeSize.LowPart[%u]",
              static_cast<uint32_t>(largeSize));
      return kFailed;
    }
    m_serialized = std::move(bytes);
    m_serializedRevision = revision;
    m_serializedValid = true;
  }
  text = &m_serialized;
  return kOk;
}

uint64_t CTarvex_DomDoc::GetXMLandAppDataBinDoc(uint8_t* pDataBuf, uint64_t dataBufSize,
                                                uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return 0;
  }
  *pErrCode = kOk;
  const engine::SerializedText* text = nullptr;
  const uint32_t code = SerializedImageText(text);
  if (code != kOk) {
    *pErrCode = code;
    return 0;
  }
  const uint64_t xmlLength = text->size - kFinalLineBreak;
  const uint64_t retSize = xmlLength + m_AppDataSize;
  if (pDataBuf == nullptr) return retSize;  // the size query
  if (dataBufSize < retSize) {
    TVX_LOG(LOG_ERROR, 0, "dataBufSize is short. dataBufSize[%u] retSize[%u]", dataBufSize,
            retSize);
    *pErrCode = kBufferShort;
    return retSize;
  }
  // The whole image is ready before the first byte is written, so the
  // caller's buffer is either filled completely or not touched.
  platform::CopyIntoNewBuffer(pDataBuf, text->data, xmlLength);
  if (m_AppDataSize != 0) std::memcpy(pDataBuf + xmlLength, m_pAppData.get(), m_AppDataSize);
  // The fill ends the protocol: the cached copy is not kept beyond it.
  ForgetSerialization();
  return retSize;
}

uint64_t CTarvex_DomDoc::GetAppDataDoc(uint8_t* pBuf, uint64_t bufSize,
                                       uint32_t* pErrCode) noexcept {
  if (pErrCode == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "pErrCode is NULL.");
    return 0;
  }
  *pErrCode = kOk;
  if (pBuf == nullptr) return m_AppDataSize;  // the size query
  if (bufSize < m_AppDataSize) {
    TVX_LOG(LOG_ERROR, 0, "bufSize is short. bufSize[%u] m_AppDataSize[%u]", bufSize,
            m_AppDataSize);
    *pErrCode = kBufferShort;
    return m_AppDataSize;
  }
  if (m_AppDataSize != 0) std::memcpy(pBuf, m_pAppData.get(), m_AppDataSize);
  return m_AppDataSize;
}

bool CTarvex_DomDoc::SetAppDataDoc(const uint8_t* pAppData, uint64_t size) noexcept {
  if (pAppData == nullptr || size == 0) {
    m_pAppData.reset();
    m_AppDataSize = 0;
    return true;
  }
  // The new block is complete before the old one goes, so a failed call
  // keeps the document's previous application data.
  errno = 0;
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) {
    TVX_LOG(LOG_ERROR, errno, "malloc() failed.");
    return false;
  }
  std::memcpy(block, pAppData, size);
  m_pAppData.reset(block);
  m_AppDataSize = size;
  return true;
}

}  // namespace tvx
