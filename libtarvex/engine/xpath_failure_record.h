// The record of a thread's last XPath failure, as both engines keep it.
#pragma once

#include "libtarvex/engine/evaluation.h"

namespace tvx::engine {

// No failure (cheap when there is none already).
void ResetXPathFailure(XPathFailure& failure) noexcept;
// A failure with a reason of the engine's own, no code and no position.
void SetXPathFailure(XPathFailure& failure, const char16_t* reason) noexcept;

}  // namespace tvx::engine
