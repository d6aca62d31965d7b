// The calling thread's last XPath failure in the native engine: cleared by
// each selection and evaluation, set when one fails.
#pragma once

#include <string_view>

#include "libtarvex/engine/evaluation.h"

namespace tvx::engine::native::xpath {

void ClearFailure() noexcept;
// An error of libxml2's numbering (xpath_errors.h) with its message;
// `position` is 1-based in UTF-16 units, 0 when not known.
void NoteError(int32_t error, int32_t messageError, uint64_t position) noexcept;
// A failure of the engine's own, without an error code.
void NoteFailure(const char16_t* reason) noexcept;

}  // namespace tvx::engine::native::xpath
