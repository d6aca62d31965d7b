// Reading a whole file with a bound, over the platform's OpenFile.
#include <cerrno>
#include <cstdio>

#include "platform/files.h"

namespace tvx::platform {

int ReadWholeFile(const char16_t* path, std::string& bytes, uint64_t maxBytes,
                  bool regularOnly) noexcept {
  // Cleared before the first check, so that `bytes` is empty after every failure.
  bytes.clear();
  FileStatus status;
  if (int err = GetFileStatus(path, status); err != 0) return err;
  if (status.isDirectory) return EISDIR;
  if (regularOnly && !status.isRegular) return EINVAL;
  // Refuses early by the reported size; the loop still counts, since a file may grow and other
  // kinds skip this test.
  if (status.isRegular && status.size > maxBytes) return EFBIG;
  int err = 0;
  FILE* f = OpenFile(path, "rb", err);
  if (!f) return err ? err : EIO;
  try {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      // Tested before appending: exactly maxBytes passes, one byte more gives EFBIG.
      if (bytes.size() + n > maxBytes) {
        err = EFBIG;
        break;
      }
      bytes.append(buf, n);
    }
    if (!err && std::ferror(f)) err = errno ? errno : EIO;
  } catch (...) {
    err = ENOMEM;
  }
  std::fclose(f);
  if (err) bytes.clear();
  return err;
}

}  // namespace tvx::platform
