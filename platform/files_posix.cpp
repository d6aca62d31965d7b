#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/utf.h"

namespace tvx::platform {

std::string NativePath(const char16_t* path) { return Utf16ToUtf8(path); }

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

namespace {

int WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return 0;
}

}  // namespace

int WriteFileAtomic(const char16_t* path, const void* data, size_t size,
                    bool noOverwrite) noexcept {
  if (!path || (!data && size)) return EINVAL;
  try {
    std::string target = NativePath(path);
    if (target.empty()) return ENOENT;
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // Write through a symbolic link to the file it names.
      if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        ::free(real);
      }
    }
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
      // Devices, pipes and folders cannot be replaced by a rename: write into
      // a device or pipe directly; refuse a folder.
      if (noOverwrite) return EEXIST;
      if (S_ISDIR(existing.st_mode)) return EISDIR;
      int dfd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (dfd < 0) return errno;
      int derr = WriteAll(dfd, data, size);
      if (::close(dfd) != 0 && !derr) derr = errno;
      return derr;
    }
    // A unique temporary file in the target's folder, so the rename is atomic.
    std::string tmp = target + ".tvxtmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errno;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      (void)::fchmod(fd, old.st_mode & 07777);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      (void)::fchmod(fd, 0666 & ~mask);
    }
    int err = WriteAll(fd, data, size);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err) {
      if (noOverwrite) {
        // link() fails with EEXIST instead of replacing: the check and the
        // creation are one step.
        if (::link(tmp.c_str(), target.c_str()) != 0) err = errno;
      } else if (::rename(tmp.c_str(), target.c_str()) != 0) {
        err = errno;
      }
    }
    if (err || noOverwrite) ::unlink(tmp.c_str());
    return err;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace tvx::platform
