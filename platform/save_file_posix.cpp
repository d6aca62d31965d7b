// Saving a whole file so that it keeps what it replaces: the old content
// until the new one is complete, the file's owner, group, mode and links,
// and the caller's right to write it. See files.h for the rules.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/descriptor_posix.h"
#include "platform/files.h"

namespace tvx::platform {
namespace {

// A new file beside the target, removed unless it was renamed into place.
struct Temporary {
  std::string path;
  Descriptor file;
  bool placed = false;
  ~Temporary() {
    file.Close();
    if (!path.empty() && !placed) ::unlink(path.c_str());
  }
};

// Writes all bytes at `offset`, or in order (a device or pipe, which has no
// position) when `offset` is negative.
int WriteAllAt(int fd, const void* data, size_t size, off_t offset) noexcept {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    size -= static_cast<size_t>(w);
    if (offset >= 0) offset += w;
  }
  return 0;
}

int ReadAllAt(int fd, std::string& out, size_t size) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t r = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  out.resize(done);
  return 0;
}

// A name nobody uses yet: the target's name with a suffix, created with
// O_EXCL. `mode` passes through the umask as for any new file.
int CreateTemporaryBeside(const std::string& target, mode_t mode, Temporary& tmp) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ counter.fetch_add(1) ^
                    (static_cast<uint64_t>(::getpid()) << 40);
    std::string name = target + ".tvxtmp-";
    for (int i = 0; i < 6; ++i, seed = seed * 6364136223846793005u + 1442695040888963407u)
      name += "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 33) % 36];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      tmp.path = std::move(name);
      tmp.file.fd = fd;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Writes, flushes and closes the temporary file, then puts it in place:
// rename over the target, or link() when an existing file must not be
// replaced (the check and the creation are one step).
int PlaceTemporary(Temporary& tmp, const std::string& target, const void* data, size_t size,
                   bool noOverwrite) noexcept {
  int err = WriteAllAt(tmp.file.fd, data, size, 0);
  if (!err && ::fsync(tmp.file.fd) != 0) err = errno;
  if (tmp.file.Close() != 0 && !err) err = errno;
  if (err) return err;
  if (noOverwrite) return ::link(tmp.path.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::rename(tmp.path.c_str(), target.c_str()) != 0) return errno;
  tmp.placed = true;
  return 0;
}

// Gives the temporary file the replaced file's owner, group and mode. EPERM
// when the caller may not give it that owner or group. A set-user-ID or
// set-group-ID bit goes only where its owner or group stayed the same.
int TakeOverIdentity(int fd, const struct stat& old) noexcept {
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) return errno;
  if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
      ::fchown(fd, mine.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1),
               mine.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1)) != 0)
    return errno;
  if (::fstat(fd, &mine) != 0) return errno;
  mode_t mode = old.st_mode & 07777;
  if (mine.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (mine.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// Writes the new content into the existing file itself: its inode, owner,
// group, mode and links stay. The new size is reserved first, so that a
// full file system refuses before a byte changes; should a write still
// fail, the old content is put back (when the file can be read).
int WriteThrough(int fd, bool readable, const struct stat& old, const void* data, size_t size) {
  const auto oldSize = static_cast<size_t>(old.st_size);
  if (size > oldSize && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
    return errno;
  std::string previous;
  if (readable) {
    if (const int err = ReadAllAt(fd, previous, oldSize); err != 0) return err;
  }
  int err = WriteAllAt(fd, data, size, 0);
  if (!err && size < oldSize && ::ftruncate(fd, static_cast<off_t>(size)) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (err && readable && WriteAllAt(fd, previous.data(), previous.size(), 0) == 0) {
    (void)::ftruncate(fd, static_cast<off_t>(previous.size()));
    (void)::fsync(fd);
  }
  return err;
}

// A target that does not exist yet.
int CreateNew(const std::string& target, const void* data, size_t size, bool noOverwrite) {
  Temporary tmp;
  const int err = CreateTemporaryBeside(target, 0666, tmp);
  if (err == 0) return PlaceTemporary(tmp, target, data, size, noOverwrite);
  if (err != ENAMETOOLONG) return err;
  // No room for a longer name: the file itself is made (never over one that
  // appeared meanwhile) and removed again should the write fail.
  tmp.file.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (tmp.file.fd < 0) return errno;
  tmp.path = target;  // ours now: removed unless complete
  int werr = WriteAllAt(tmp.file.fd, data, size, 0);
  if (!werr && ::fsync(tmp.file.fd) != 0) werr = errno;
  if (tmp.file.Close() != 0 && !werr) werr = errno;
  tmp.placed = werr == 0;
  return werr;
}

// A device, FIFO or socket is written directly.
int WriteSpecial(const std::string& target, const void* data, size_t size) noexcept {
  Descriptor device;
  device.fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (device.fd < 0) return errno;
  const int err = WriteAllAt(device.fd, data, size, -1);
  if (device.Close() != 0 && !err) return errno;
  return err;
}

// An existing regular file. It is replaced only when the caller can open it
// for writing. A new file renamed over it keeps the owner and group where
// the caller may give them; otherwise (a file of another user saved by
// someone not root, more than one hard link, a folder the caller cannot
// write, a name with no room for the temporary suffix) the content is
// written through the file itself, as a plain write would.
int ReplaceExisting(const std::string& target, const void* data, size_t size) {
  Descriptor file;
  bool readable = true;
  file.fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0 && errno == EACCES) {
    readable = false;
    file.fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (file.fd < 0) return errno;
  struct stat old {};
  if (::fstat(file.fd, &old) != 0) return errno;
  if (!S_ISREG(old.st_mode)) return WriteSpecial(target, data, size);  // swapped meanwhile
  const uid_t caller = ::geteuid();
  if (old.st_nlink == 1 && (caller == 0 || old.st_uid == caller)) {
    Temporary tmp;
    int err = CreateTemporaryBeside(target, 0600, tmp);
    if (err == 0) err = TakeOverIdentity(tmp.file.fd, old);
    if (err == 0) return PlaceTemporary(tmp, target, data, size, false);
    if (err != EACCES && err != EPERM && err != ENAMETOOLONG) return err;
  }
  return WriteThrough(file.fd, readable, old, data, size);
}

}  // namespace

int WriteNativeFile(const char* nativePath, const void* data, size_t size,
                    bool noOverwrite) noexcept {
  if (!nativePath || (!data && size)) return EINVAL;
  if (!*nativePath) return ENOENT;
  try {
    std::string target = nativePath;
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // Through a symbolic link to the file it names: the link stays.
      if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        ::free(real);
      }
    }
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
      if (errno != ENOENT) return errno;
      return CreateNew(target, data, size, noOverwrite);
    }
    if (noOverwrite) return EEXIST;
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    if (!S_ISREG(existing.st_mode)) return WriteSpecial(target, data, size);
    return ReplaceExisting(target, data, size);
  } catch (...) {
    return ENOMEM;
  }
}

int WriteFileAtomic(const char16_t* path, const void* data, size_t size, bool noOverwrite) noexcept {
  if (!path) return EINVAL;
  try {
    return WriteNativeFile(NativePath(path).c_str(), data, size, noOverwrite);
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace tvx::platform
