// Saving a whole file on Windows: written beside the target and moved over
// it in one step, so that a failure leaves the previous file intact.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/win32_text.h"

namespace tvx::platform {
namespace {

// The C runtime's error number for a system error of the file functions.
int ErrnoOf(DWORD error) noexcept {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    default: return EIO;
  }
}

int LastErrno() noexcept { return ErrnoOf(::GetLastError()); }

// Closes a handle on every path.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  bool Close() noexcept {
    bool ok = ::CloseHandle(h) != 0;
    h = INVALID_HANDLE_VALUE;
    return ok;
  }
};

int WriteAll(HANDLE h, const void* data, size_t size) noexcept {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(h, p, chunk, &written, nullptr)) return LastErrno();
    p += written;
    size -= written;
  }
  return 0;
}

std::wstring TemporaryBeside(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  return target + L".tvxtmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1));
}

}  // namespace

int WriteFileAtomic(const char16_t* path, const void* data, size_t size,
                    bool noOverwrite) noexcept {
  if (!path || (!data && size)) return EINVAL;
  if (!*path) return ENOENT;
  try {
    const std::wstring target(Wide(path));
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return noOverwrite ? EEXIST : EISDIR;
    // A new file in the target's folder, so that the move replaces in one step.
    const std::wstring tmp = TemporaryBeside(target);
    Handle file;
    file.h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) return LastErrno();
    int err = WriteAll(file.h, data, size);
    if (!err && !::FlushFileBuffers(file.h)) err = LastErrno();
    if (!file.Close() && !err) err = LastErrno();
    if (!err) {
      // Without MOVEFILE_REPLACE_EXISTING the move fails when the target
      // exists: the check and the creation are one step.
      DWORD flags = MOVEFILE_WRITE_THROUGH | (noOverwrite ? 0 : MOVEFILE_REPLACE_EXISTING);
      if (!::MoveFileExW(tmp.c_str(), target.c_str(), flags)) err = LastErrno();
    }
    if (err) ::DeleteFileW(tmp.c_str());
    return err;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace tvx::platform
