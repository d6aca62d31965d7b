// Runs a function on a thread of its own whose stack is given in bytes, as a
// caller's thread may have it: 1 MB is what a Windows program's threads get
// by default. The thread's stack is reserved at exactly that size (on
// Windows the size is the reservation, not the first commit).
#pragma once

#include <cstddef>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tvx::test {

// AddressSanitizer's frames are several times larger: under it the thread
// gets this many times the stack asked for.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kSanitizerStackFactor = 2;
#else
inline constexpr size_t kSanitizerStackFactor = 2;
#endif

// False when the thread could not be started.
inline bool RunOnStackOf(size_t bytes, const std::function<void()>& body) {
  bytes *= kSanitizerStackFactor;
#ifdef _WIN32
  auto entry = [](void* p) -> DWORD {
    (*static_cast<const std::function<void()>*>(p))();
    return 0;
  };
  HANDLE thread = ::CreateThread(nullptr, bytes, entry, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return true;
#else
  auto entry = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                       pthread_create(&thread, &attributes, entry,
                                      const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
#endif
}

}  // namespace tvx::test
