#include <windows.h>

#include "platform/expand_env.h"
#include "platform/win32_text.h"

namespace tvx::platform {

bool ExpandEnvironmentReferences(const char16_t* in, char16_t* out, size_t capacity) noexcept {
  if (!in || !out || capacity == 0 || in == out || capacity > MAXDWORD) return false;
  // The answer counts the units written with the NUL, or the units needed
  // when the buffer is too small.
  DWORD n = ::ExpandEnvironmentStringsW(Wide(in), Wide(out), static_cast<DWORD>(capacity));
  if (n == 0 || n > capacity) {
    out[0] = 0;
    return false;
  }
  return true;
}

}  // namespace tvx::platform
