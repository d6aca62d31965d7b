// The dynamic-loading calls that the shared tests use, over the Windows loader.
#pragma once

#include <windows.h>

// Only RTLD_NOLOAD is tested by dlopen below, so the other flags are accepted and change nothing.
// A combination such as RTLD_NOW | RTLD_NOLOAD (6) still carries bit 4.
#define RTLD_NOW 2
#define RTLD_LAZY 1
#define RTLD_LOCAL 0
#define RTLD_NOLOAD 4

typedef struct {
  const char* dli_fname;
  void* dli_fbase;
  const char* dli_sname;
  void* dli_saddr;
} Dl_info;

inline void* dlopen(const char* path, int flags) {
  if (!path) return reinterpret_cast<void*>(::GetModuleHandleW(nullptr));
  if (flags & RTLD_NOLOAD) return reinterpret_cast<void*>(::GetModuleHandleA(path));
  return reinterpret_cast<void*>(::LoadLibraryA(path));
}
inline void* dlsym(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}
// FreeLibrary answers nonzero on success while dlclose callers expect 0, hence the swap.
inline int dlclose(void* library) { return ::FreeLibrary(static_cast<HMODULE>(library)) ? 0 : -1; }
inline const char* dlerror() { return "Windows loader error"; }
inline int dladdr(const void* address, Dl_info* info) {
  // dli_fname points into this buffer, so the next dladdr on the same thread overwrites it.
  static thread_local char name[MAX_PATH];
  HMODULE module = nullptr;
  // FROM_ADDRESS makes the second argument an address inside the module, not a name;
  // UNCHANGED_REFCOUNT leaves no reference to release.
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module) ||
      !::GetModuleFileNameA(module, name, MAX_PATH))
    return 0;
  info->dli_fname = name;
  info->dli_fbase = module;
  info->dli_sname = nullptr;
  info->dli_saddr = nullptr;
  return 1;
}
