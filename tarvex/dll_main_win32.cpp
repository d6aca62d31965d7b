// The entry point of zyrkaltarvex.dll. The library's file name for the log
// records is taken by the logging's load-time initializer, which the C
// runtime runs inside this entry point at process attach, before DllMain.
// Threads that end hand their libxml2 state back: with Windows threads,
// libxml2 keeps each thread's globals in a TLS slot that only its own
// entry hook frees.
#include <windows.h>

extern "C" int xmlDllMain(void* hinstDLL, unsigned long fdwReason, void* lpvReserved);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH)
    xmlDllMain(instance, reason, reserved);
  return TRUE;
}
