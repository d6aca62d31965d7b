// %NAME% references in a text, as ExpandEnvironmentStringsW does them.
#pragma once

#include <cstddef>

namespace tvx::platform {

// Replaces every %NAME% whose variable is set by its value; unknown names,
// "%%" and a lone '%' stay as written. False when the result does not fit
// `capacity` units (NUL included); `out` must not be `in`.
bool ExpandEnvironmentReferences(const char16_t* in, char16_t* out, size_t capacity) noexcept;

}  // namespace tvx::platform
