// TvxGetLastFailure: the calling thread's last load or XPath failure.
#define TVX_LOG_UNIT "tarvex/tvx"

#include "api/api.h"
#include "api/ext_support.h"
#include "api/flat_support.h"
#include "libtarvex/failure_slots.h"
#include "logging/log.h"

using tvx::api::RunGuarded;
using tvx::log::LOG_ERROR;

// Call it on the thread whose load or evaluation failed, because the slot is looked up per thread.
// The slot is only read here, so a size query with a null outBuf can be followed by a second call
// that fetches the reason.
TVX_EXPORT uint64_t TvxGetLastFailure(uint32_t group, TVX_FAILURE_INFO* pInfo, TVCHAR* outBuf,
                                      uint64_t outBufSize, uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (!pErrCode || (group != TVX_LAST_LOAD && group != TVX_LAST_XPATH)) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. group[%u] pErrCode[0x%p]", group, pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      return 0;
    }
    const tvx::FailureSlot& slot = tvx::ThreadFailureSlot(
        group == TVX_LAST_LOAD ? tvx::FailureGroup::kLoad : tvx::FailureGroup::kXPath);
    // The details are optional and are stored before the reason is delivered, so they are complete
    // even when the call ends with RC_BUFFER_SHORT.
    if (pInfo) {
      pInfo->kind = slot.kind;
      pInfo->code = slot.code;
      pInfo->line = slot.line;
      pInfo->column = slot.column;
      pInfo->offset = slot.offset;
    }
    return tvx::api::DeliverString(slot.reason, outBuf, outBufSize, pErrCode);
  });
}
