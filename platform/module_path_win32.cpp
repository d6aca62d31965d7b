/*
 * Gets paths from GetModuleFileNameW, for which a null handle means the executable; an address is
 * first turned into its module's handle.
 */
#include <windows.h>

#include "platform/module_path.h"
#include "platform/path_ops.h"
#include "platform/win32_text.h"

namespace tvx::platform {
namespace {

// The full file name of `module` (the executable when null).
bool ModuleFileName(HMODULE module, char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  wchar_t buffer[4096];
  DWORD n = ::GetModuleFileNameW(module, buffer, sizeof buffer / sizeof buffer[0]);
  // A path too long for the buffer comes back cut, with n equal to the buffer size.
  if (n == 0 || n >= sizeof buffer / sizeof buffer[0]) return false;
  return CopyText(out, capacity, Utf16(buffer));
}

}  // namespace

bool GetExecutablePath(char16_t* out, size_t capacity) noexcept {
  return ModuleFileName(nullptr, out, capacity);
}

bool GetModulePathOf(const void* address, char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  HMODULE module = nullptr;
  // The reference count stays unchanged, so the handle needs no FreeLibrary, but the module must
  // stay loaded during the call.
  if (!address ||
      !::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    return false;
  return ModuleFileName(module, out, capacity);
}

}  // namespace tvx::platform
