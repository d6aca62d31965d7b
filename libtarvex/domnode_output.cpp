// SetOutputString: the one rule by which every string result reaches a
// caller's buffer. The buffer must hold the text and its terminator; a short
// buffer is never written.
#define TVX_LOG_UNIT "libtarvex/tarvex_domdoc"

#include <cerrno>

#include "libtarvex/tarvex_domnode.h"
#include "logging/log.h"

namespace tvx {

using log::LOG_ERROR;

namespace {

// Bounded copy with the contract of the runtime's wcscpy_s: copies up to and
// including the terminator; 0, EINVAL for a missing pointer, ERANGE when no
// terminator fits (the destination is then left holding an empty string).
int BoundedCopy(char16_t* dest, uint64_t destSize, const char16_t* src) noexcept {
  if (dest == nullptr || src == nullptr || destSize == 0) {
    if (dest != nullptr && destSize != 0) dest[0] = u'\0';
    return EINVAL;
  }
  for (uint64_t i = 0; i < destSize; ++i) {
    dest[i] = src[i];
    if (src[i] == u'\0') return 0;
  }
  dest[0] = u'\0';
  return ERANGE;
}

}  // namespace

uint32_t SetOutputString(char16_t* pDest, uint64_t destSize, const char16_t* pSrc,
                         uint64_t srcLen) noexcept {
  // srcLen >= destSize is "srcLen + 1 > destSize" without the overflow at the top.
  if (srcLen >= destSize) {
    TVX_LOG(LOG_ERROR, 0, "outBufSize is short. outBufSize[%u], srcBufSize[%u]", destSize,
            srcLen);
    return 3;
  }
  const int error = BoundedCopy(pDest, srcLen + 1, pSrc);
  if (error != 0) {
    TVX_LOG(LOG_ERROR, error, "wcscpy_s() failed.");
    return 1;
  }
  pDest[srcLen] = u'\0';
  return 0;
}

}  // namespace tvx
