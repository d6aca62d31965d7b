#include <windows.h>

#include "platform/file_identity.h"
#include "platform/win32_text.h"

namespace tvx::platform {
namespace {

// The file system's write times are kept in 100 ns steps, some only to 2 s.
constexpr int64_t kRecentNs = 2'100'000'000;

int64_t Ns(const FILETIME& t) noexcept {
  const uint64_t ticks = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return static_cast<int64_t>(ticks) * 100;
}

}  // namespace

bool GetFileIdentity(const char16_t* path, FileIdentity& id) noexcept {
  id = FileIdentity();
  if (!path) return false;
  // No access asked: works for open and locked files; folders need the
  // backup-semantics flag.
  HANDLE h = ::CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!ok) return true;
  id.exists = true;
  id.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  id.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  id.modifiedNs = Ns(info.ftLastWriteTime);
  id.changedNs = Ns(info.ftCreationTime);
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  id.recent = Ns(now) - id.modifiedNs < kRecentNs;
  return true;
}

}  // namespace tvx::platform
