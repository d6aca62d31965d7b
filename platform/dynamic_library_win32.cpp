/*
 * Loads libraries through the Win32 loader, with HMODULE passed around as a plain void pointer.
 */
#include <windows.h>

#include "platform/dynamic_library.h"
#include "platform/win32_text.h"

namespace tvx::platform {

void* LoadDynamicLibrary(const char16_t* path) noexcept {
  if (!path || !*path) return nullptr;
  return reinterpret_cast<void*>(::LoadLibraryW(Wide(path)));
}

void* FindLibrarySymbol(void* library, const char* name) noexcept {
  if (!library || !name) return nullptr;
  // GetProcAddress takes a narrow name, so unlike the path it needs no conversion.
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadDynamicLibrary(void* library) noexcept {
  if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace tvx::platform
