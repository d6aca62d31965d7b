/*
 * Reads environment variables through getenv and chooses the temporary directory. UTF-16 names
 * become native bytes for the lookup, and values are converted back into a string or a caller's
 * fixed buffer. Without a usable TMPDIR value, the directory is one per user, checked on each call
 * before its path is handed out.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/native_text.h"
#include "platform/utf.h"

namespace tvx::platform {
namespace {

const char* RawValue(const char16_t* name) noexcept {
  char native[256];
  // A name that does not fit the buffer reads as unset.
  if (!name || !*name || !ToNative(name, native, sizeof native)) return nullptr;
  return std::getenv(native);
}

}  // namespace

bool GetEnvironmentValue(const char16_t* name, std::u16string& value) noexcept {
  try {
    value.clear();
    const char* raw = RawValue(name);
    if (!raw) return false;
    value = Utf8ToUtf16(std::string_view(raw));
    return true;
  } catch (...) {
    value.clear();
    return false;
  }
}

long GetEnvironmentValue(const char16_t* name, char16_t* out, size_t capacity) noexcept {
  if (out && capacity) out[0] = 0;
  const char* raw = RawValue(name);
  if (!raw) return -1;
  if (!out || !FromNative(raw, out, capacity)) {
    if (out && capacity) out[0] = 0;
    return -2;
  }
  size_t n = 0;
  while (out[n]) ++n;
  return static_cast<long>(n);
}

// The pointer is getenv's own, so a caller comparing values later must keep a copy.
const char* GetEnvironmentRaw(const char* asciiName) noexcept {
  return asciiName ? std::getenv(asciiName) : nullptr;
}

bool GetUserDirectoryUnder(const char* base, char16_t* out, size_t capacity) noexcept {
  if (!base || !out || capacity == 0) return false;
  out[0] = 0;
  char own[kNativeBufferBytes];
  const uid_t uid = ::geteuid();
  const int n = std::snprintf(own, sizeof own, "%s/zyrkal-%lu", base, static_cast<unsigned long>(uid));
  // snprintf returns the untruncated length, so a result equal to the buffer size already means a
  // cut path.
  if (n < 0 || static_cast<size_t>(n) >= sizeof own) return false;
  struct stat st {};
  // lstat reports a symbolic link as itself, so it fails the directory test below.
  if (::lstat(own, &st) != 0) {
    // EEXIST means another process created the entry after the first lstat; the second one fetches
    // whatever is there now for the same checks.
    if (errno != ENOENT || (::mkdir(own, 0700) != 0 && errno != EEXIST) || ::lstat(own, &st) != 0)
      return false;
  }
  // Mode 0750 leaves 050 under the mask and is refused; 0700 leaves 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid ||
      (st.st_mode & 077) != 0)
    return false;  // planted by someone else, or opened up: not this user's alone
  return FromNative(own, out, capacity);
}

bool GetTempDirectory(char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  if (const char* dir = std::getenv("TMPDIR"); dir && *dir) return FromNative(dir, out, capacity);
  // /tmp is shared by every user: a directory of this user's own, which no
  // one else can enter, takes the place of Windows' per-user folder.
  return GetUserDirectoryUnder("/tmp", out, capacity);
}

}  // namespace tvx::platform
