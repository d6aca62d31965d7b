// The entry point of zyrkaltarvex.dll. At process attach it takes the DLL's
// own file name (name part only) for the log records' module name; loading
// never fails on that account. With the libxml2 engine, threads that end
// hand their libxml2 state back: with Windows threads, libxml2 keeps each
// thread's globals in a TLS slot that only its own entry hook frees.
#include <windows.h>

#include "logging/dispatch.h"
#include "platform/win32_text.h"

#ifdef TVX_DLL_WITH_LIBXML2
extern "C" int xmlDllMain(void* hinstDLL, unsigned long fdwReason, void* lpvReserved);
#endif

namespace {

void RecordModuleFileName(HINSTANCE instance) noexcept {
  wchar_t path[4096];
  const DWORD n = ::GetModuleFileNameW(instance, path, sizeof path / sizeof path[0]);
  const bool ok = n > 0 && n < sizeof path / sizeof path[0];
  tvx::log::SetModuleFileName(ok ? tvx::platform::Utf16(path) : nullptr);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) RecordModuleFileName(instance);
#ifdef TVX_DLL_WITH_LIBXML2
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH)
    xmlDllMain(instance, reason, reserved);
#else
  (void)reserved;
#endif
  return TRUE;
}
