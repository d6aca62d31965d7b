#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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
// How long a record may go to the file opened before it and its path are
// checked again.
constexpr int64_t kCheckNs = 1'000'000'000;
// How many records may count on the size known before the file is asked.
constexpr uint32_t kRecordsPerAsk = 8;

// Bumped in a forked child: a notification queue inherited from the parent
// would take the parent's events, so the child opens the log anew.
std::atomic<uint32_t> g_forks{0};

struct OpenLog {
  std::string path;
  int fd = -1;
  // Change notification on the file (removed, renamed, linked, its mode or
  // owner changed) and on its folder (a name created or moved in or out):
  // a record asks it with one non-blocking read; -1 when not to be had, and
  // then every record checks the file and its path.
  int watchFd = -1;
  uint32_t forks = 0;  // g_forks when the log was opened
  dev_t device = 0;
  ino_t inode = 0;
  // Flock locks belong to the open file, which the process's threads
  // share: this mutex is what keeps them apart while one holds the lock.
  std::mutex lockMutex;
  int64_t checkedNs = 0;  // when the file and its path were last checked
  // The file's size as this process knows it: asked of the file now and
  // then, counting this process's records in between (under lockMutex).
  uint64_t size = 0;
  int64_t sizeAskedNs = 0;
  uint32_t recordsSinceAsked = UINT32_MAX;  // ask before the first record
  uint64_t tellings = 0;  // LogState::tellings when the file was last checked
  OpenLog() = default;
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  ~OpenLog() {
    if (fd >= 0) ::close(fd);
    if (watchFd >= 0) ::close(watchFd);
  }
};

struct LogState {
  std::mutex mutex;        // guards `current` and the watch below
  std::mutex rotateMutex;  // one rotation at a time in this process
  std::shared_ptr<OpenLog> current;
  // The log that the caller of alWrite watches (SetWatchedLog), in the
  // process that was told (a forked child is not watched for), and how many
  // times it told.
  bool watched = false;
  uint32_t watchedForks = 0;
  std::string watchedPath;
  uint64_t tellings = 0;
};

LogState& State() {
  static LogState state;
  static const bool forkHandler =
      ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }) == 0;
  (void)forkHandler;
  return state;
}

int64_t MonotonicNs() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// What the logger checks of a file: kind, owner, links, identity, size and
// mode. Asked through statx without the file's times: asking for them (as
// stat and fstat do) makes the kernel keep the file's next change time to
// the nanosecond, so that each write after such a question writes the
// inode back too and costs about twice a bare write. A kernel or sandbox
// without statx is asked with fstat / stat.
struct FileFacts {
  bool regular = false;
  uid_t owner = 0;
  uint64_t links = 0;
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t size = 0;
  mode_t mode = 0;
};

bool FactsFromStat(int fd, const char* path, FileFacts& out) noexcept {
  struct stat st {};
  if ((path ? ::stat(path, &st) : ::fstat(fd, &st)) != 0) return false;
  out = {S_ISREG(st.st_mode), st.st_uid, static_cast<uint64_t>(st.st_nlink), st.st_dev,
         st.st_ino, static_cast<uint64_t>(st.st_size), st.st_mode & 07777};
  return true;
}

// The facts of the open file `fd`, or with `path`, of the file the path
// leads to (links followed).
bool Facts(int fd, const char* path, FileFacts& out) noexcept {
  constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO |
                               STATX_SIZE;
  struct statx sx {};
  const int rc = path ? ::statx(AT_FDCWD, path, 0, kWanted, &sx)
                      : ::statx(fd, "", AT_EMPTY_PATH, kWanted, &sx);
  if (rc != 0) return (errno == ENOSYS || errno == EPERM) && FactsFromStat(fd, path, out);
  if ((sx.stx_mask & kWanted) != kWanted) return FactsFromStat(fd, path, out);
  out = {S_ISREG(sx.stx_mode), sx.stx_uid, sx.stx_nlink, makedev(sx.stx_dev_major, sx.stx_dev_minor),
         static_cast<ino_t>(sx.stx_ino), sx.stx_size, static_cast<mode_t>(sx.stx_mode & 07777)};
  return true;
}

// What records may go to: a regular file of this user with no other name,
// so that records go nowhere else and no one else reads them from a file
// they made or linked.
bool Writable(const FileFacts& f) noexcept {
  return f.regular && f.owner == ::geteuid() && f.links == 1;
}

// Sets up the change notification of an opened log (see OpenLog). The
// watches are made after the file was opened, so that only changes from then
// on are told; the checks at opening cover what came before.
void Watch(OpenLog& log) noexcept {
  const int q = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (q < 0) return;
  const size_t slash = log.path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : slash == 0 ? std::string(1, '/') : log.path.substr(0, slash);
  constexpr uint32_t kFile = IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_DONT_FOLLOW;
  constexpr uint32_t kFolder = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                               IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(q, log.path.c_str(), kFile) < 0 || ::inotify_add_watch(q, folder.c_str(), kFolder) < 0) {
    ::close(q);
    return;
  }
  log.watchFd = q;
}

// True when nothing was told since the last asking: the queue is empty.
// Anything read (an event, an overflow) or an error counts as a change.
bool NothingChanged(OpenLog& log) noexcept {
  if (log.watchFd < 0) return false;
  alignas(inotify_event) char events[4096];
  const ssize_t n = ::read(log.watchFd, events, sizeof events);
  if (n < 0 && errno == EAGAIN) return true;
  while (::read(log.watchFd, events, sizeof events) > 0) {
  }
  return false;
}

// Opens the log without following a symbolic link and without waiting (a
// planted FIFO), and keeps it only when it is writable (above). A new file
// is created `mode` (0600: records hold document text).
std::shared_ptr<OpenLog> OpenPath(const char* path, mode_t mode) {
  auto log = std::make_shared<OpenLog>();
  log->path = path;
  log->fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
  if (log->fd < 0) return nullptr;
  FileFacts facts;
  if (!Facts(log->fd, nullptr, facts) || !Writable(facts)) return nullptr;
  log->device = facts.device;
  log->inode = facts.inode;
  log->checkedNs = MonotonicNs();
  log->forks = g_forks.load(std::memory_order_relaxed);
  Watch(*log);
  return log;
}

// Whether the open file still serves `path`. One non-blocking read of the
// change notification on most records: when it tells a change (and once a
// second, for changes a notification misses, such as another host's on a
// network file system), the file is checked again as at its opening (still
// writable: not removed, no second name) and the path must still lead to it
// (not renamed away, nothing renamed over it). So a record after the log was
// removed or replaced goes to the file the path names, as with a fresh open.
// A file that another process rotated away was full: it takes at most
// records that still fit under the size limit, and the first that does not
// makes the rotation step find the path leading elsewhere.
// Where the caller watches the log, its telling takes the place of the read
// (the logger's own queue is then drained only with the checks).
bool StillServes(OpenLog& log, const char* path) noexcept {
  const uint32_t forks = g_forks.load(std::memory_order_relaxed);
  if (log.path != path || log.forks != forks) return false;
  const int64_t now = MonotonicNs();
  const LogState& state = State();
  const bool told = state.watched && state.watchedForks == forks && state.watchedPath == log.path;
  const bool quiet = told ? log.tellings == state.tellings : NothingChanged(log);
  if (quiet && now - log.checkedNs < kCheckNs) return true;
  if (told) (void)NothingChanged(log);
  log.tellings = state.tellings;
  FileFacts open, named;
  if (!Facts(log.fd, nullptr, open) || !Writable(open) || !Facts(-1, path, named) ||
      named.device != log.device || named.inode != log.inode)
    return false;
  log.checkedNs = now;
  return true;
}

// The open file for `path`, or the path opened anew (always with `reopen`,
// as after a rotation, when the new file gets the rotated one's `mode`).
std::shared_ptr<OpenLog> Acquire(const char* path, bool reopen, mode_t mode = 0600) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!reopen && state.current && StillServes(*state.current, path)) return state.current;
  state.current.reset();
  std::shared_ptr<OpenLog> log = OpenPath(path, mode);
  if (!log) return nullptr;
  log->tellings = state.tellings;  // the opening checked what a telling asks
  state.current = log;
  return log;
}

// The size of the file for the rotation check of a record of `incoming`
// bytes. The file is asked (lseek to its end: no question about its times,
// see Facts) at every kRecordsPerAsk-th record, once a second, and whenever
// the size known would let the record pass `maxSize`, so a rotation is never
// made on a guess; in between, this process's own records are counted. So
// the size misses only what other processes wrote since the last asking.
// Asked while this process's threads write one at a time, so that the
// lseek never moves the offset between a short write and the cut.
bool SizeFor(OpenLog& log, size_t incoming, uint64_t maxSize, uint64_t& size) noexcept {
  std::lock_guard<std::mutex> holder(log.lockMutex);
  const int64_t now = MonotonicNs();
  if (log.recordsSinceAsked >= kRecordsPerAsk || now - log.sizeAskedNs >= kCheckNs ||
      log.size + incoming > maxSize) {
    const off_t end = ::lseek(log.fd, 0, SEEK_END);
    if (end < 0) return false;
    log.size = static_cast<uint64_t>(end);
    log.sizeAskedNs = now;
    log.recordsSinceAsked = 0;
  }
  size = log.size;
  return true;
}

std::string Numbered(const std::string& path, uint32_t n) { return path + "." + std::to_string(n); }

// Shifts the old files up by one and moves the full file to path.1, unless
// someone else has rotated it meanwhile.
void Rotate(OpenLog& log, size_t incoming, uint64_t maxSize, uint32_t rotation) {
  if (rotation > kMaxOldFiles) rotation = kMaxOldFiles;
  std::lock_guard<std::mutex> threads(State().rotateMutex);
  std::lock_guard<std::mutex> holder(log.lockMutex);
  if (::flock(log.fd, LOCK_EX) != 0) return;
  FileFacts named;
  const bool stillCurrent = Facts(-1, log.path.c_str(), named) && named.device == log.device &&
                            named.inode == log.inode && named.size > 0 &&
                            named.size + incoming > maxSize;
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
  if (n == static_cast<ssize_t>(size)) {
    log.size += size;
    if (log.recordsSinceAsked < kRecordsPerAsk) ++log.recordsSinceAsked;
    return true;
  }
  log.recordsSinceAsked = UINT32_MAX;  // the size is asked anew
  if (n > 0) {
    const off_t end = ::lseek(log.fd, 0, SEEK_CUR);  // O_APPEND: the end of this write
    int locked;
    while ((locked = ::flock(log.fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    FileFacts now;
    if (locked == 0 && end >= n && Facts(log.fd, nullptr, now) && now.size == static_cast<uint64_t>(end))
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
    std::shared_ptr<OpenLog> log = Acquire(nativePath, false);
    if (!log) return false;
    uint64_t current = 0;
    if (maxSize > 0 && !SizeFor(*log, size, maxSize, current)) return false;
    if (maxSize > 0 && current > 0 && current + size > maxSize) {
      // The new file gets the rotated one's permissions.
      FileFacts rotated;
      const mode_t mode = Facts(log->fd, nullptr, rotated) ? rotated.mode & 0777 : 0600;
      Rotate(*log, size, maxSize, rotation);
      log = Acquire(nativePath, true, mode);
      if (!log) return false;
    }
    return AppendWhole(*log, data, size);
  } catch (...) {
    return false;
  }
}

void SetWatchedLog(const char* nativePath) noexcept {
  try {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.tellings;
    state.watched = false;  // until the path is taken
    state.watchedForks = g_forks.load(std::memory_order_relaxed);
    state.watchedPath = nativePath ? nativePath : "";
    state.watched = nativePath != nullptr;
  } catch (...) {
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
