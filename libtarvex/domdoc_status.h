// Small helpers shared by the document object's source files.
#pragma once

#include <cstdint>

#include "libtarvex/engine/engine.h"

namespace tvx::domdoc {

// Result codes of the routines that report one (the flat API's numbers).
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kFailed = 1;
inline constexpr uint32_t kBadParameter = 2;
inline constexpr uint32_t kBufferShort = 3;
inline constexpr uint32_t kTooLarge = 5;

// The status to record when an engine call succeeded but gave no object.
inline engine::Status FailureOf(engine::Status s) noexcept {
  return engine::Failed(s) ? s : engine::kFail;
}

}  // namespace tvx::domdoc
