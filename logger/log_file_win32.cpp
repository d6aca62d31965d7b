// Appending records on Windows: each record is one WriteFile on a handle
// opened for appending only, which the system keeps at the end of the file
// for every writer; rotation holds a lock on the file being rotated.
#include <windows.h>

#include <string>

#include "logger/log_file.h"
#include "platform/native_text.h"

namespace tvx::logger {
namespace {

constexpr uint32_t kMaxOldFiles = 100;  // see the POSIX file: a wrapped bad count
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

bool OpenForAppend(const std::wstring& path, Handle& file) noexcept {
  file.h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file.h != INVALID_HANDLE_VALUE;
}

uint64_t SizeOf(HANDLE h) noexcept {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(h, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

std::wstring Numbered(const std::wstring& path, uint32_t n) {
  return path + L"." + std::to_wstring(n);
}

// Shifts the old files up by one and moves the full file to path.1, unless
// another writer has rotated it meanwhile (checked under the lock).
void Rotate(const std::wstring& path, HANDLE open, size_t incoming, uint64_t maxSize,
            uint32_t rotation) {
  if (rotation > kMaxOldFiles) rotation = kMaxOldFiles;
  OVERLAPPED whole{};
  if (!::LockFileEx(open, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return;
  Handle named;
  named.h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool stillCurrent =
      named.h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(named.h, &a) &&
      ::GetFileInformationByHandle(open, &b) && a.nFileIndexHigh == b.nFileIndexHigh &&
      a.nFileIndexLow == b.nFileIndexLow && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber;
  const uint64_t size = SizeOf(open);
  if (stillCurrent && size > 0 && size + incoming > maxSize) {
    if (rotation == 0) {
      ::DeleteFileW(path.c_str());
    } else {
      ::DeleteFileW(Numbered(path, rotation).c_str());
      for (uint32_t i = rotation - 1; i >= 1; --i)
        ::MoveFileExW(Numbered(path, i).c_str(), Numbered(path, i + 1).c_str(), 0);
      ::MoveFileExW(path.c_str(), Numbered(path, 1).c_str(), 0);
    }
  }
  ::UnlockFileEx(open, 0, MAXDWORD, MAXDWORD, &whole);
}

bool WriteAll(HANDLE h, const char* data, size_t size) noexcept {
  // One call for the whole record: appends of one call do not interleave.
  DWORD written = 0;
  if (size > MAXDWORD) return false;
  return ::WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

}  // namespace

bool AppendRecord(const char* nativePath, const char* data, size_t size, uint64_t maxSize,
                  uint32_t rotation) noexcept {
  if (!nativePath || !*nativePath || !data) return false;
  try {
    char16_t wide[tvx::platform::kNativeBufferBytes];
    if (!tvx::platform::FromNative(nativePath, wide, sizeof wide / sizeof wide[0])) return false;
    const std::wstring path(reinterpret_cast<const wchar_t*>(wide));
    Handle file;
    if (!OpenForAppend(path, file)) return false;
    const uint64_t current = SizeOf(file.h);
    if (maxSize > 0 && current > 0 && current + size > maxSize) {
      Rotate(path, file.h, size, maxSize, rotation);
      Handle fresh;
      if (!OpenForAppend(path, fresh)) return false;
      return WriteAll(fresh.h, data, size);
    }
    return WriteAll(file.h, data, size);
  } catch (...) {
    return false;
  }
}

// Nothing stays open between records here.
void CloseLogFile() noexcept {}

// Every record opens the file anew: there is nothing to check less often.
void SetWatchedLog(const char*) noexcept {}

}  // namespace tvx::logger
