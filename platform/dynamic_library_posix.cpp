/*
 * Loads libraries through dlopen and hands out raw handles.
 */
#include <dlfcn.h>

#include "platform/dynamic_library.h"
#include "platform/native_text.h"

namespace tvx::platform {

void* LoadDynamicLibrary(const char16_t* path) noexcept {
  char native[kNativeBufferBytes];
  // dlopen answers a null path with a handle to the main program, so a missing path has to fail
  // before the call.
  if (!path || !*path || !ToNative(path, native, sizeof native)) return nullptr;
  return ::dlopen(native, RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(void* library, const char* name) noexcept {
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void UnloadDynamicLibrary(void* library) noexcept {
  if (library) ::dlclose(library);
}

}  // namespace tvx::platform
