// Reading a whole file with a bound. The open never blocks (a FIFO without a
// writer, a device that waits), so a planted special file cannot hang the
// caller; the read stops one byte past the bound, so /dev/zero cannot fill
// memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_posix.h"
#include "platform/files.h"

namespace tvx::platform {
namespace {

int ReadAtMost(int fd, std::string& bytes, uint64_t maxBytes) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (bytes.size() + static_cast<uint64_t>(n) > maxBytes) return EFBIG;
    bytes.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

int ReadWholeFile(const char16_t* path, std::string& bytes, uint64_t maxBytes,
                  bool regularOnly) noexcept {
  if (!path) return EINVAL;
  try {
    bytes.clear();
    Descriptor file;
    file.fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) return errno;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) {
      if (regularOnly) return EINVAL;
      // A pipe with a writer is read as a pipe: blocking from here on. One
      // without a writer reads as empty at once.
      const int flags = ::fcntl(file.fd, F_GETFL);
      if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
      return EFBIG;
    } else {
      bytes.reserve(static_cast<size_t>(st.st_size));
    }
    const int err = ReadAtMost(file.fd, bytes, maxBytes);
    if (err) bytes.clear();
    return err;
  } catch (...) {
    bytes.clear();
    return ENOMEM;
  }
}

}  // namespace tvx::platform
