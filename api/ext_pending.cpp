// Extension functions whose implementation is still to come: each refuses
// with RC_FAILED and one record, so that callers link and fail cleanly.
#define TVX_LOG_UNIT "tarvex/tvx"

#include "api/api.h"
#include "logging/log.h"

using tvx::log::LOG_ERROR;

namespace {
uint32_t Pending(const char16_t* name, uint32_t* pErrCode = nullptr) noexcept {
  TVX_LOG(LOG_ERROR, 0, "%s is not available in this build.", name);
  if (pErrCode) *pErrCode = RC_FAILED;
  return RC_FAILED;
}
}  // namespace

TVX_EXPORT uint64_t TvxGetLastFailure(uint32_t, TVX_FAILURE_INFO*, TVCHAR*, uint64_t, uint32_t* pErrCode) {
  Pending(u"TvxGetLastFailure", pErrCode);
  return 0;
}
TVX_EXPORT HTVXDOC TvxLoadFile(const TVCHAR*, uint32_t, uint32_t* pErrCode) {
  Pending(u"TvxLoadFile", pErrCode);
  return nullptr;
}
TVX_EXPORT HTVXDOC TvxLoadBytes(const uint8_t*, uint64_t, uint32_t, uint32_t* pErrCode) {
  Pending(u"TvxLoadBytes", pErrCode);
  return nullptr;
}
TVX_EXPORT uint32_t TvxSaveFile(HTVXDOC, const TVCHAR*, uint32_t) { return Pending(u"TvxSaveFile"); }
TVX_EXPORT uint64_t TvxSerialize(HTVXDOC, uint32_t, uint8_t*, uint64_t, uint32_t* pErrCode) {
  Pending(u"TvxSerialize", pErrCode);
  return 0;
}
