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
TVX_EXPORT uint64_t TvxSerializeNode(PNODE, uint8_t*, uint64_t, uint32_t* pErrCode) {
  Pending(u"TvxSerializeNode", pErrCode);
  return 0;
}
TVX_EXPORT uint32_t TvxEvaluate(HTVXDOC, PNODE, const TVCHAR*, const TVCHAR*, HTVXRESULT* pResult) {
  if (pResult) *pResult = nullptr;
  return Pending(u"TvxEvaluate");
}
TVX_EXPORT void TvxFreeResult(HTVXRESULT) {}
TVX_EXPORT uint32_t TvxGetResultType(HTVXRESULT, uint32_t*) { return Pending(u"TvxGetResultType"); }
TVX_EXPORT uint32_t TvxGetResultBoolean(HTVXRESULT, int32_t*) { return Pending(u"TvxGetResultBoolean"); }
TVX_EXPORT uint32_t TvxGetResultNumber(HTVXRESULT, double*) { return Pending(u"TvxGetResultNumber"); }
TVX_EXPORT uint64_t TvxGetResultString(HTVXRESULT, TVCHAR*, uint64_t, uint32_t* pErrCode) {
  Pending(u"TvxGetResultString", pErrCode);
  return 0;
}
TVX_EXPORT uint64_t TvxGetResultNodeCount(HTVXRESULT, uint32_t* pErrCode) {
  Pending(u"TvxGetResultNodeCount", pErrCode);
  return 0;
}
TVX_EXPORT uint32_t TvxGetResultNode(HTVXRESULT, uint64_t, PNODE* pNode) {
  if (pNode) *pNode = nullptr;
  return Pending(u"TvxGetResultNode");
}
