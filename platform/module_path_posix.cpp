#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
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
  link_map* map = nullptr;
  if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return false;
  // The main program has no loaded name of its own (dladdr reports the name
  // it was started by): the kernel's link gives its path.
  if (!map || !map->l_name || !*map->l_name) return GetExecutablePath(out, capacity);
  // A shared object by the name the loader opened it (a link such as
  // libx.so.1 stays that name), made absolute against the working folder:
  // called while the library is loaded, that is the folder the name meant.
  const char* name = map->l_name;
  while (name[0] == '.' && name[1] == '/') name += 2;
  if (name[0] == '/') return FromNative(name, out, capacity);
  char joined[PATH_MAX + 1];
  if (!::getcwd(joined, sizeof joined)) return false;
  const size_t folder = std::strlen(joined), length = std::strlen(name);
  if (folder + 1 + length + 1 > sizeof joined) return false;
  joined[folder] = '/';
  std::memcpy(joined + folder + 1, name, length + 1);
  return FromNative(joined, out, capacity);
}

}  // namespace tvx::platform
