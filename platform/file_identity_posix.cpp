/*
 * Takes a file's identity from one stat call and compares its times with the real-time clock to
 * set `recent`.
 */
#include <sys/stat.h>
#include <time.h>

#include "platform/file_identity.h"
#include "platform/native_text.h"

namespace tvx::platform {
namespace {

constexpr int64_t kRecentNs = 50'000'000;  // well above the coarse clock's tick

int64_t Ns(const timespec& t) noexcept { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

}  // namespace

bool GetFileIdentity(const char16_t* path, FileIdentity& id) noexcept {
  id = FileIdentity();
  char native[kNativeBufferBytes];
  if (!path || !ToNative(path, native, sizeof native)) return false;
  struct stat st {};
  // Every stat error, not just a missing file, leaves `exists` false and still counts as an
  // answer.
  if (::stat(native, &st) != 0) return true;
  id.exists = true;
  id.isDirectory = S_ISDIR(st.st_mode);
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<uint64_t>(st.st_size);
  id.modifiedNs = Ns(st.st_mtim);
  id.changedNs = Ns(st.st_ctim);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t latest = id.modifiedNs > id.changedNs ? id.modifiedNs : id.changedNs;
  // An age of 10 ms is recent and one of 50 ms is not; a time in the future gives a negative age
  // and is recent too.
  id.recent = Ns(now) - latest < kRecentNs;
  return true;
}

}  // namespace tvx::platform
