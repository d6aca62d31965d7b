/*
 * Answers file status and opens files through the wide C runtime calls, passing on their errno
 * values.
 */
#include <windows.h>

#include <io.h>
#include <sys/stat.h>
#include <wchar.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/utf.h"
#include "platform/win32_text.h"

namespace tvx::platform {

std::string NativePath(const char16_t* path) { return Utf16ToUtf8(path); }

int GetFileStatus(const char16_t* path, FileStatus& status) noexcept {
  if (!path) return EINVAL;
  struct _stat64 st {};
  // `status` is written only after success, so a failed call leaves the caller's values as they
  // were.
  if (::_wstat64(Wide(path), &st) != 0) return errno;
  status.isDirectory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  status.isRegular = (st.st_mode & _S_IFMT) == _S_IFREG;
  status.size = static_cast<uint64_t>(st.st_size);
  return 0;
}

bool MayWriteFile(const char16_t* path) noexcept {
  return path && ::_waccess(Wide(path), 2) == 0;
}

FILE* OpenFile(const char16_t* path, const char* mode, int& error) noexcept {
  error = 0;
  if (!path || !mode) {
    error = EINVAL;
    return nullptr;
  }
  wchar_t wideMode[16];
  size_t i = 0;
  // The mode is widened unit by unit, at most 15 characters, which leaves room for the NUL.
  for (; mode[i] && i + 1 < sizeof wideMode / sizeof wideMode[0]; ++i)
    wideMode[i] = static_cast<unsigned char>(mode[i]);
  wideMode[i] = 0;
  // Cleared first so that an old error is not reported for this open; a failure that sets no errno
  // becomes EIO.
  errno = 0;
  FILE* f = ::_wfopen(Wide(path), wideMode);
  if (!f) error = errno ? errno : EIO;
  return f;
}

}  // namespace tvx::platform
