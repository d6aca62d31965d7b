// Exported UTF-8 <-> UTF-16 conversion for C callers. Strict: malformed
// input is refused, never replaced.
#define TVX_LOG_UNIT "tarvex/tvx"

#include <cstring>
#include <string>

#include "api/api.h"
#include "api/ext_support.h"
#include "api/flat_support.h"
#include "logging/log.h"
#include "platform/utf.h"

using tvx::api::DeliverUnits;
using tvx::api::RunGuarded;
using tvx::log::LOG_ERROR;

namespace {

template <class Unit>
uint64_t LengthOf(const Unit* src, uint64_t srcSize) noexcept {
  // UINT64_MAX means that the text ends at its first zero unit; any other size is taken as it is,
  // zeros included. For the units a, b, 0 the sentinel gives 2, while a srcSize of 3 gives 3 and
  // the zero is converted too.
  if (srcSize != UINT64_MAX) return srcSize;
  uint64_t n = 0;
  while (src[n] != Unit{}) ++n;
  return n;
}

}  // namespace

TVX_EXPORT uint64_t TvxUtf8ToUtf16(const char* src, uint64_t srcSize, TVCHAR* outBuf,
                                   uint64_t outBufSize, uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (tvx::api::BadPointerAndCode(__LINE__, u"src", src, pErrCode)) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    const uint64_t size = LengthOf(src, srcSize);
    // Checked before measuring, so malformed text is refused even in a size query and never
    // reaches the buffer.
    if (!tvx::platform::IsValidUtf8(bytes, size)) {
      TVX_LOG(LOG_ERROR, 0, "The text is not well-formed UTF-8. srcSize[%u]", size);
      *pErrCode = RC_FAILED;
      return 0;
    }
    // Converted straight into the caller's buffer: no copy of the text.
    const uint64_t length = tvx::platform::Utf8ToUtf16Length(bytes, size);
    // The length excludes the terminator, which ResultFits adds. The three bytes of U+20AC become
    // one unit, so outBufSize must be at least 2; with 1 the call returns 1 and RC_BUFFER_SHORT.
    if (!tvx::api::ResultFits(length, outBuf, outBufSize, true, pErrCode)) return length;
    tvx::platform::Utf8ToUtf16(bytes, size, outBuf, length);
    outBuf[length] = u'\0';
    *pErrCode = RC_OK;
    return length;
  });
}

TVX_EXPORT uint64_t TvxUtf16ToUtf8(const TVCHAR* src, uint64_t srcSize, char* outBuf,
                                   uint64_t outBufSize, uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (tvx::api::BadPointerAndCode(__LINE__, u"src", src, pErrCode)) return 0;
    const std::u16string_view text(src, LengthOf(src, srcSize));
    if (!tvx::platform::IsValidUtf16(text)) {
      TVX_LOG(LOG_ERROR, 0, "The text holds an unpaired surrogate. srcSize[%u]", text.size());
      *pErrCode = RC_FAILED;
      return 0;
    }
    // This direction converts into a temporary string first, so a size query does the full
    // conversion. A surrogate pair becomes 4 bytes and needs an outBufSize of 5 with the
    // terminator.
    const std::string utf8 = tvx::platform::Utf16ToUtf8(text);
    return DeliverUnits<char>(utf8.data(), utf8.size(), outBuf, outBufSize, true, pErrCode);
  });
}
