// Questions about a path answered from its status, the same on every system.
#include "platform/files.h"

namespace tvx::platform {

bool FileExists(const char16_t* path) noexcept {
  FileStatus st;
  return GetFileStatus(path, st) == 0;
}

bool IsDirectory(const char16_t* path) noexcept {
  FileStatus st;
  return GetFileStatus(path, st) == 0 && st.isDirectory;
}

}  // namespace tvx::platform
