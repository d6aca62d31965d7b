// Helpers shared by the flat exports.
#pragma once

#include <cstdint>

#include "include/zyrkaltarvex.h"
#include "libtarvex/engine/engine.h"
#include "logging/log.h"

namespace tvx::api {

// Keeps exceptions inside the library: an exported function runs its body
// through RunGuarded, which turns anything thrown (an allocation failure, in
// practice) into the function's orderly failure result, code 1 where the
// function reports a code, and one record.
template <class Result, class Body>
Result RunGuarded(Result onFailure, uint32_t* pErrCode, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    ::tvx::log::WriteLog("tarvex/tarvex", __LINE__, ::tvx::log::LOG_ERROR, 0,
                         u"unexpected exception.");
    if (pErrCode) *pErrCode = 1;
    return onFailure;
  }
}

template <class Result, class Body>
Result RunGuarded(Result onFailure, Body&& body) noexcept {
  return RunGuarded(onFailure, nullptr, static_cast<Body&&>(body));
}

// The check shared by the exports that take one pointer (named `name` in the
// record) and a code pointer: true, with RC_BAD_PARAMETER stored where it can
// be and one record of `unit` carrying the asking function's line, when
// either is null.
inline bool BadPointerAndCode(const char* unit, uint32_t line, const char16_t* name,
                              const void* pointer, uint32_t* pErrCode) noexcept {
  if (pointer != nullptr && pErrCode != nullptr) return false;
  ::tvx::log::WriteLog(unit, line, ::tvx::log::LOG_ERROR, 0,
                       u"Bad parameter. %s[0x%p] pErrCode[0x%p]", name, pointer, pErrCode);
  if (pErrCode != nullptr) *pErrCode = RC_BAD_PARAMETER;
  return true;
}

// The status to log when an engine call succeeded but gave no object.
inline engine::Status FailureOf(engine::Status s) noexcept {
  return engine::Failed(s) ? s : engine::kFail;
}

}  // namespace tvx::api
