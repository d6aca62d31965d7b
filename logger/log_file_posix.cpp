#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "logger/log_file.h"

namespace tvx::logger {
namespace {

// A rotation count read from a bad INI value (a negative number wraps to
// four billion) must not make one rotation rename that many files.
constexpr uint32_t kMaxOldFiles = 100;
constexpr int64_t kPathCheckNs = 1'000'000'000;

struct OpenLog {
  std::string path;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  // Flock locks belong to the open file, which the process's threads
  // share: this mutex is what keeps them apart while one holds the lock.
  std::mutex lockMutex;
  int64_t pathCheckedNs = 0;  // when the path was last seen to lead here
  OpenLog() = default;
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  ~OpenLog() {
    if (fd >= 0) ::close(fd);
  }
};

struct LogState {
  std::mutex mutex;        // guards `current`
  std::mutex rotateMutex;  // one rotation at a time in this process
  std::shared_ptr<OpenLog> current;
};

LogState& State() {
  static LogState state;
  return state;
}

int64_t MonotonicNs() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Opens the log without following a symbolic link and without waiting (a
// planted FIFO), and keeps it only when it is a regular file of this user
// with no other name: records go nowhere else, and no one else reads them
// from a file they made. A new file is created `mode` (0600: records hold
// document text).
std::shared_ptr<OpenLog> OpenPath(const char* path, mode_t mode) {
  auto log = std::make_shared<OpenLog>();
  log->path = path;
  log->fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
  if (log->fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(log->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_nlink != 1)
    return nullptr;
  log->device = st.st_dev;
  log->inode = st.st_ino;
  log->pathCheckedNs = MonotonicNs();
  return log;
}

// Whether the open file still serves `path`. fstat on the descriptor is much
// cheaper than a stat of the path and tells a removed file (no name left)
// and the size. A file that another process rotated away was full: it takes
// at most records that still fit under the size limit, and the first that
// does not makes the rotation step find the path leading elsewhere. A file
// renamed by anyone else is found by a stat of the path once a second.
bool StillServes(OpenLog& log, const char* path, uint64_t& size) noexcept {
  if (log.path != path) return false;
  struct stat st {};
  if (::fstat(log.fd, &st) != 0 || st.st_nlink == 0) return false;
  const int64_t now = MonotonicNs();
  if (now - log.pathCheckedNs >= kPathCheckNs) {
    struct stat named {};
    if (::stat(path, &named) != 0 || named.st_dev != log.device || named.st_ino != log.inode)
      return false;
    log.pathCheckedNs = now;
  }
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The open file for `path`, or the path opened anew (always with `reopen`,
// as after a rotation, when the new file gets the rotated one's `mode`).
// `size` receives the size of the file returned.
std::shared_ptr<OpenLog> Acquire(const char* path, bool reopen, uint64_t& size,
                                 mode_t mode = 0600) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!reopen && state.current && StillServes(*state.current, path, size)) return state.current;
  state.current.reset();
  std::shared_ptr<OpenLog> log = OpenPath(path, mode);
  if (!log) return nullptr;
  struct stat now {};
  size = ::fstat(log->fd, &now) == 0 ? static_cast<uint64_t>(now.st_size) : 0;
  state.current = log;
  return log;
}

std::string Numbered(const std::string& path, uint32_t n) { return path + "." + std::to_string(n); }

// Shifts the old files up by one and moves the full file to path.1, unless
// someone else has rotated it meanwhile.
void Rotate(OpenLog& log, size_t incoming, uint64_t maxSize, uint32_t rotation) {
  if (rotation > kMaxOldFiles) rotation = kMaxOldFiles;
  std::lock_guard<std::mutex> threads(State().rotateMutex);
  std::lock_guard<std::mutex> holder(log.lockMutex);
  if (::flock(log.fd, LOCK_EX) != 0) return;
  struct stat st {};
  bool stillCurrent = ::stat(log.path.c_str(), &st) == 0 && st.st_dev == log.device &&
                      st.st_ino == log.inode && st.st_size > 0 &&
                      static_cast<uint64_t>(st.st_size) + incoming > maxSize;
  if (stillCurrent) {
    if (rotation == 0) {
      ::unlink(log.path.c_str());
    } else {
      ::unlink(Numbered(log.path, rotation).c_str());
      for (uint32_t i = rotation - 1; i >= 1; --i)
        ::rename(Numbered(log.path, i).c_str(), Numbered(log.path, i + 1).c_str());
      ::rename(log.path.c_str(), Numbered(log.path, 1).c_str());
    }
  }
  ::flock(log.fd, LOCK_UN);
}

// Appends the record whole or not at all: one write, and should it be short
// (a full disk), the part written is cut off again under the file's lock, so
// that the next record does not glue onto a torn one. The threads of this
// process write one at a time (the mutex); the cut is made only while the
// part is still the end of the file, so a record another process appended
// meanwhile is never cut. The lock is taken only for the cut: a record costs
// its write.
bool AppendWhole(OpenLog& log, const char* data, size_t size) noexcept {
  std::lock_guard<std::mutex> holder(log.lockMutex);
  ssize_t n;
  do {
    n = ::write(log.fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(size)) return true;
  if (n > 0) {
    const off_t end = ::lseek(log.fd, 0, SEEK_CUR);  // O_APPEND: the end of this write
    int locked;
    while ((locked = ::flock(log.fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (locked == 0 && end >= n && ::fstat(log.fd, &st) == 0 && st.st_size == end)
      (void)::ftruncate(log.fd, end - n);
    if (locked == 0) ::flock(log.fd, LOCK_UN);
  }
  return false;
}

}  // namespace

bool AppendRecord(const char* nativePath, const char* data, size_t size, uint64_t maxSize,
                  uint32_t rotation) noexcept {
  if (!nativePath || !*nativePath || !data) return false;
  try {
    uint64_t current = 0;
    std::shared_ptr<OpenLog> log = Acquire(nativePath, false, current);
    if (!log) return false;
    if (maxSize > 0 && current > 0 && current + size > maxSize) {
      // The new file gets the rotated one's permissions.
      struct stat rotated {};
      const mode_t mode = ::fstat(log->fd, &rotated) == 0 ? rotated.st_mode & 0777 : 0600;
      Rotate(*log, size, maxSize, rotation);
      log = Acquire(nativePath, true, current, mode);
      if (!log) return false;
    }
    return AppendWhole(*log, data, size);
  } catch (...) {
    return false;
  }
}

void CloseLogFile() noexcept {
  try {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().current.reset();
  } catch (...) {
  }
}

}  // namespace tvx::logger
