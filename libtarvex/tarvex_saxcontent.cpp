/*
 * Finds where the root element of a document ends by counting open elements. StartElement raises
 * the depth and keeps a copy of the first local name; EndElement lowers it and, back at 0,
 * compares the closing name with that copy. A match sets the end flag and returns kFail, so a
 * caller has to ask XmlEnded to tell this stop from a real failure.
 */
#include "libtarvex/tarvex_saxcontent.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "logging/log.h"

#define TVX_LOG_UNIT "libtarvex/tarvex_saxcontent"

namespace tvx {

using log::LOG_ERROR;
using log::LOG_INFO;

namespace {

// Bytes for `units` + 1 UTF-16 units; saturates (so that malloc fails) for a
// negative or overflowing count.
size_t TerminatedBytes(int32_t units) noexcept {
  // Without this test -1 would cast to the largest size_t and the + 1 would wrap it to 0 bytes; a
  // count of 4 gives 10 bytes.
  if (units < 0) return std::numeric_limits<size_t>::max();
  return (static_cast<size_t>(units) + 1) * sizeof(char16_t);
}

bool AllNamesNull(const char16_t* ns, const char16_t* local, const char16_t* q) noexcept {
  if (ns || local || q) return false;
  TVX_LOG(LOG_ERROR, 0, "bad parameter. pwchNamespaceUri[0x%p] pwchLocalName[0x%p] pwchQName[0x%p]",
          ns, local, q);
  return true;
}

}  // namespace

int ConvertLocalnameToWchar(const char16_t* pwchLocalName, int32_t cchLocalName,
                            char16_t** ppConverted) noexcept {
  if (!pwchLocalName || !ppConverted) {
    TVX_LOG(LOG_ERROR, 0, "bad parameter. pwchLocalName[0x%p] ppConverted[0x%p]", pwchLocalName,
            ppConverted);
    return 1;
  }
  // Cleared so that the record below carries malloc's error and not a stale one.
  errno = 0;
  auto* copy = static_cast<char16_t*>(std::malloc(TerminatedBytes(cchLocalName)));
  if (!copy) {
    TVX_LOG(LOG_ERROR, errno, "malloc() failed.");
    return 1;
  }
  std::memcpy(copy, pwchLocalName, static_cast<size_t>(cchLocalName) * sizeof(char16_t));
  copy[cchLocalName] = u'\0';
  *ppConverted = copy;
  return 0;
}

CTarvex_saxContent::~CTarvex_saxContent() { std::free(m_pRootName); }

engine::Status CTarvex_saxContent::StartElement(const char16_t* pwchNamespaceUri, int32_t,
                                                const char16_t* pwchLocalName, int32_t cchLocalName,
                                                const char16_t* pwchQName, int32_t) noexcept {
  if (AllNamesNull(pwchNamespaceUri, pwchLocalName, pwchQName)) return engine::kFail;
  // Counted before the early return below, so that nested elements are balanced by their
  // EndElement calls.
  ++m_nDepth;
  if (m_pRootName) return engine::kOk;
  if (ConvertLocalnameToWchar(pwchLocalName, cchLocalName, &m_pRootName) != 0) {
    TVX_LOG(LOG_ERROR, 0, "ConvertLocalnameToWchar() failed.");
    return engine::kFail;
  }
  m_bRootStarted = true;
  return engine::kOk;
}

engine::Status CTarvex_saxContent::EndElement(const char16_t* pwchNamespaceUri, int32_t,
                                              const char16_t* pwchLocalName, int32_t cchLocalName,
                                              const char16_t* pwchQName, int32_t) noexcept {
  if (AllNamesNull(pwchNamespaceUri, pwchLocalName, pwchQName)) return engine::kFail;
  if (m_nDepth > 0) --m_nDepth;
  // With an element a inside a root a the depth runs 1, 2, 1, 0, so the inner end returns here and
  // only the outer one reaches the comparison.
  if (m_nDepth > 0 || !m_pRootName) return engine::kOk;  // a nested element ended

  char16_t* name = nullptr;
  if (ConvertLocalnameToWchar(pwchLocalName, cchLocalName, &name) != 0) {
    TVX_LOG(LOG_ERROR, 0, "ConvertLocalnameToWchar() failed.");
    return engine::kFail;
  }
  const bool same = std::u16string_view(name) == std::u16string_view(m_pRootName);
  std::free(name);
  if (!same) return engine::kOk;
  TVX_LOG(LOG_INFO, 0, "xml end.");
  m_bXmlEnd = true;
  return engine::kFail;
}

}  // namespace tvx
