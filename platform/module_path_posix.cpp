#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/module_path.h"
#include "platform/native_text.h"

namespace tvx::platform {

bool GetExecutablePath(char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return false;
  buf[n] = 0;
  return FromNative(buf, out, capacity);
}

bool GetModulePathOf(const void* address, char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  Dl_info info{};
  if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
    return false;
  // The main program may be reported by the name it was started with; the
  // kernel's link gives its real path.
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved)) return FromNative(resolved, out, capacity);
  return FromNative(info.dli_fname, out, capacity);
}

bool GetThisModuleFileName(const void* address, char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  char16_t full[PATH_MAX + 1];
  if (!GetModulePathOf(address, full, PATH_MAX + 1)) {
    out[0] = 0;
    return false;
  }
  const char16_t* name = full;
  for (const char16_t* p = full; *p; ++p)
    if (*p == u'/') name = p + 1;
  size_t len = 0;
  while (name[len]) ++len;
  if (len + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, name, (len + 1) * sizeof(char16_t));
  return true;
}

}  // namespace tvx::platform
