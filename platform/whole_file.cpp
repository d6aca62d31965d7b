// Reading a whole file, over the platform's OpenFile.
#include <cerrno>
#include <cstdio>

#include "platform/files.h"

namespace tvx::platform {

int ReadWholeFile(const char16_t* path, std::string& bytes) noexcept {
  int err = 0;
  FILE* f = OpenFile(path, "rb", err);
  if (!f) return err ? err : EIO;
  try {
    // A failed open leaves the earlier content; a later failure leaves what was read so far.
    bytes.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // fread gives 0 at the end and on an error alike; only ferror tells them apart.
    err = std::ferror(f) ? (errno ? errno : EIO) : 0;
  } catch (...) {
    err = ENOMEM;
  }
  std::fclose(f);
  return err;
}

}  // namespace tvx::platform
