#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/utf.h"

namespace tvx::platform {

// A path with an unpaired surrogate names no file (as UTF-8 it would name the
// file with U+FFFD in its place): it becomes "", which every call refuses.
std::string NativePath(const char16_t* path) {
  if (path != nullptr && HasUnpairedSurrogate(path)) return std::string();
  return Utf16ToUtf8(path);
}

int GetFileStatus(const char16_t* path, FileStatus& status) noexcept {
  if (!path) return EINVAL;
  try {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0) return errno;
    status.isDirectory = S_ISDIR(st.st_mode);
    status.isRegular = S_ISREG(st.st_mode);
    status.size = static_cast<uint64_t>(st.st_size);
    return 0;
  } catch (...) {
    return ENOMEM;
  }
}

bool MayWriteFile(const char16_t* path) noexcept {
  if (!path) return false;
  try {
    return ::faccessat(AT_FDCWD, NativePath(path).c_str(), W_OK, AT_EACCESS) == 0;
  } catch (...) {
    return false;
  }
}

FILE* OpenFile(const char16_t* path, const char* mode, int& error) noexcept {
  error = 0;
  if (!path || !mode) {
    error = EINVAL;
    return nullptr;
  }
  try {
    const std::string native = NativePath(path);
    errno = 0;
    if (mode[0] != 'r' || std::strchr(mode, '+')) {
      FILE* f = std::fopen(native.c_str(), mode);
      if (!f) error = errno;
      return f;
    }
    // For reading, the open does not wait for a FIFO's writer; reads then
    // block as usual (a FIFO without a writer reads as empty).
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    FILE* f = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, mode)
                                                                            : nullptr;
    if (!f) {
      error = errno ? errno : EIO;
      ::close(fd);
    }
    return f;
  } catch (...) {
    error = ENOMEM;
    return nullptr;
  }
}

}  // namespace tvx::platform
