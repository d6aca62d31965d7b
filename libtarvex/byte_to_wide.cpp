/*
 * Converts UTF-8 in two passes over the same input: the first only measures, the second writes
 * into a block sized from that count. The output pointer stays untouched until the measuring pass
 * has succeeded. Each failure is logged and comes back as 0, which no success can yield, since one
 * unit plus the terminator already makes 2.
 */
#include "libtarvex/byte_to_wide.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "logging/log.h"
#include "platform/utf.h"

#define TVX_LOG_UNIT "tarvex/tarvex"

namespace tvx {

using log::LOG_ERROR;

namespace {

// The conversion's own failure (an empty input): no system error number
// exists here, so the record carries EINVAL.
constexpr int32_t kConversionError = EINVAL;

size_t TerminatedBytes(size_t units) noexcept {
  // Saturates where the product would wrap to a tiny size, so that malloc refuses the request.
  // Normally 5 units need (5 + 1) * 2 = 12 bytes.
  if (units >= std::numeric_limits<size_t>::max() / sizeof(char16_t)) {
    return std::numeric_limits<size_t>::max();
  }
  return (units + 1) * sizeof(char16_t);
}

}  // namespace

int64_t ByteToWideChar(const uint8_t* pByteDeta, uint64_t byteSize, char16_t** pOutData) noexcept {
  if (!pByteDeta || !pOutData) {
    TVX_LOG(LOG_ERROR, 0, "Bad parameter. pByteDeta[0x%p] pOutData[0x%p]", pByteDeta, pOutData);
    return 0;
  }
  if (byteSize > kMaxByteToWideBytes) {
    TVX_LOG(LOG_ERROR, 0, "byteSize is too large. byteSize.HighPart[%u] byteSize.LowPart[%u]",
            static_cast<uint32_t>(byteSize >> 32), static_cast<uint32_t>(byteSize));
    return 0;
  }
  const size_t n = platform::Utf8ToUtf16Length(pByteDeta, byteSize);
  if (n == 0) {
    TVX_LOG(LOG_ERROR, kConversionError, "MultiByteToWideChar() failed.");
    return 0;
  }
  errno = 0;
  auto* text = static_cast<char16_t*>(std::malloc(TerminatedBytes(n)));
  *pOutData = text;
  if (!text) {
    TVX_LOG(LOG_ERROR, errno, "malloc() failed.");
    return 0;
  }
  // Both passes must agree on the count; otherwise the block is given up and the caller's pointer
  // cleared, so it never sees freed memory.
  if (platform::Utf8ToUtf16(pByteDeta, byteSize, text, n) != n) {
    TVX_LOG(LOG_ERROR, kConversionError, "MultiByteToWideChar() failed.");
    std::free(text);
    *pOutData = nullptr;
    return 0;
  }
  text[n] = u'\0';
  return static_cast<int64_t>(n) + 1;
}

}  // namespace tvx
