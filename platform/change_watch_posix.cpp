#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/change_watch.h"
#include "platform/native_text.h"

namespace tvx::platform {
namespace {

// The entry of the next step in a folder on the way: appearing,
// disappearing, renamed, its mode changed; and the folder itself.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                 IN_MASK_ADD;
// The file at the end of the path: written, its mode changed, removed or
// renamed.
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                               IN_MOVE_SELF | IN_DONT_FOLLOW | IN_MASK_ADD;
// The same for a file watched for its name only: its writes do not count.
constexpr uint32_t kFileNameMask = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW |
                                   IN_MASK_ADD;
// A folder at the end of the path: only that it stays this folder counts
// (writes to files inside it, such as a log file, do not).
constexpr uint32_t kFolderItemMask = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                     IN_DONT_FOLLOW | IN_MASK_ADD;
constexpr size_t kMaxPaths = 16;
constexpr int kMaxLinks = 40;  // as the kernel's path walk
constexpr int64_t kRetryNs = 1'000'000'000;

// File systems whose notifications tell every change made on this machine.
// Network and user-space file systems (NFS, SMB, FUSE, 9p, ...) change
// without them: paths there are not watched.
bool NotifiesEveryChange(const char* path) noexcept {
  struct statfs fs {};
  if (::statfs(path, &fs) != 0) return false;
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
    case 0x794C7630u:  // overlayfs
    case 0xF2F52010u:  // f2fs
    case 0x2FC12FC1u:  // zfs
    case 0x3153464Au:  // jfs
    case 0xCA451A4Eu:  // bcachefs
      return true;
    default:
      return false;
  }
}

int64_t MonotonicNs() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// A forked child shares its parent's notification queue: whatever one reads,
// the other never sees. The child opens a queue of its own instead.
std::atomic<unsigned> g_forks{0};
std::atomic<bool> g_off{false};
void CountFork() noexcept { g_forks.fetch_add(1, std::memory_order_relaxed); }
void CountForksFromNowOn() noexcept {
  static const bool registered = ::pthread_atfork(nullptr, nullptr, &CountFork) == 0;
  (void)registered;
}

void SplitSteps(const char* path, std::deque<std::string>& into) {
  std::deque<std::string> steps;
  for (const char* p = path; *p;) {
    const char* end = std::strchr(p, '/');
    if (!end) end = p + std::strlen(p);
    if (end > p) steps.emplace_back(p, end);
    p = *end ? end + 1 : end;
  }
  into.insert(into.begin(), steps.begin(), steps.end());
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

}  // namespace

struct ChangeWatch::State {
  struct Entry {
    int wd;
    std::string name;  // the entry that matters in a folder; empty: the item itself
  };
  int fd = -1;
  unsigned forks = 0;
  bool failed = false;
  int64_t failedAtNs = 0;
  struct Path {
    std::u16string path;
    WatchFor what;
  };
  std::vector<Entry> entries;
  std::vector<Path> paths;
  std::vector<std::u16string> refused;  // name watches that failed since the last change

  uint64_t generation = 0;  // Forget()s so far

  void Forget() noexcept {
    ++generation;
    if (fd >= 0) ::close(fd);  // drops every watch at once
    fd = -1;
    entries.clear();
    paths.clear();
    refused.clear();
  }
  bool Fail() noexcept {
    Forget();
    failed = true;
    failedAtNs = MonotonicNs();
    return false;
  }
  bool Relevant(const inotify_event& e) const noexcept {
    if (e.mask & IN_Q_OVERFLOW) return true;
    if (e.len == 0 || e.name[0] == 0) return true;  // the folder or file itself, or a watch gone
    for (const Entry& entry : entries)
      if (entry.wd == e.wd && entry.name == e.name) return true;
    return false;
  }
  // Reads what is queued; false when a watched path changed. A descriptor
  // that the program closed behind the library's back (or that now names
  // another file) is let go without being closed again.
  bool Drain() noexcept {
    alignas(inotify_event) char buffer[8192];
    bool unchanged = true;
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return unchanged;
      if (n <= 0) return Lost();
      // A read that left room for another event took all there was.
      const bool drained = n <= static_cast<ssize_t>(sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (n - at < static_cast<ssize_t>(sizeof(inotify_event)) ||
            n - at - static_cast<ssize_t>(sizeof(inotify_event)) < static_cast<ssize_t>(e->len))
          return Lost();
        if (Relevant(*e)) unchanged = false;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
      if (drained) return unchanged;
    }
  }
  bool Lost() noexcept {
    fd = -1;
    return false;
  }
  bool Add(const std::string& path, uint32_t mask, const std::string& name) {
    if (!NotifiesEveryChange(path.c_str())) return false;
    const int wd = ::inotify_add_watch(fd, path.c_str(), mask);
    if (wd < 0) return false;
    entries.push_back({wd, name});
    return true;
  }
  // Walks `path` as the kernel resolves it, watching each folder for the
  // entry of the next step and following symbolic links, then the item
  // itself. A step that does not exist ends the walk: its folder tells
  // when it appears.
  bool WatchSteps(const char* path, WatchFor what) {
    if (path[0] != '/') return false;  // relative to a working folder that changes unseen
    std::deque<std::string> todo;
    SplitSteps(path, todo);
    std::string folder = "/";
    int links = 0;
    while (!todo.empty()) {
      std::string step = std::move(todo.front());
      todo.pop_front();
      if (step == ".") continue;
      if (step == "..") {
        folder = Parent(folder);
        continue;
      }
      // A name watch watches only the folder that holds the file (the
      // folders further up, such as /tmp, change all the time for other
      // names, and each of their events would cost every record a look). A
      // mode change of its file is told by the file's own watch; in the
      // folder's mask it would make every write to the file notify the
      // folder too.
      if (what == WatchFor::kContent) {
        if (!Add(folder, kFolderMask, step)) return false;
      } else if (todo.empty() && !Add(folder, kFolderMask & ~IN_ATTRIB, step)) {
        return false;
      }
      const std::string next = Join(folder, step);
      struct stat st {};
      if (::lstat(next.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
      if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
        if (++links > kMaxLinks || n <= 0) return false;
        target[n] = 0;
        if (target[0] == '/') folder.assign(1, '/');  // not = "/": GCC 12 -Wrestrict false positive
        SplitSteps(target, todo);
        continue;
      }
      if (!S_ISDIR(st.st_mode)) {
        bool last = true;
        for (const std::string& s : todo) last = last && s == ".";
        // else the lookup fails at this entry
        return !last || Add(next, what == WatchFor::kContent ? kFileMask : kFileNameMask, "");
      }
      folder = next;
    }
    return Add(folder, kFolderItemMask, "");
  }
};

ChangeWatch::ChangeWatch() noexcept : state_(new (std::nothrow) State()) {}

ChangeWatch::~ChangeWatch() {
  if (state_) state_->Forget();
}

bool ChangeWatch::Unchanged() noexcept {
  if (!state_) return false;
  State& s = *state_;
  if (s.failed) {
    if (MonotonicNs() - s.failedAtNs < kRetryNs) return false;
    s.failed = false;
    return false;
  }
  if (s.fd < 0) return s.paths.empty();
  if (s.forks != g_forks.load(std::memory_order_relaxed) || !s.Drain()) {
    s.Forget();
    return false;
  }
  return true;
}

bool ChangeWatch::Watch(const char16_t* path, WatchFor what) noexcept {
  if (!state_ || state_->failed || !path) return false;
  State& s = *state_;
  if (g_off.load(std::memory_order_relaxed)) return s.Fail();
  try {
    if (Watches(path, what)) return true;
    // A path watched for its name alone that cannot be watched leaves the
    // others watched, and is not tried again before the next change (the
    // watches it may have added only tell changes that do not matter).
    const bool alone = what == WatchFor::kName;
    for (const std::u16string& r : s.refused)
      if (alone && r == path) return false;
    const auto refuse = [&] {
      if (!alone) return s.Fail();
      s.refused.emplace_back(path);
      return false;
    };
    if (s.paths.size() >= kMaxPaths) return refuse();
    char native[kNativeBufferBytes];
    if (!ToNative(path, native, sizeof native)) return refuse();
    if (s.fd < 0) {
      CountForksFromNowOn();
      s.forks = g_forks.load(std::memory_order_relaxed);
      s.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (s.fd < 0) return s.Fail();
    }
    if (!s.WatchSteps(native, what)) return refuse();
    s.paths.push_back({path, what});
    return true;
  } catch (...) {
    return s.Fail();
  }
}

uint64_t ChangeWatch::Generation() const noexcept { return state_ ? state_->generation : 0; }

bool ChangeWatch::Watches(const char16_t* path, WatchFor what) const noexcept {
  if (!state_ || !path) return false;
  for (const State::Path& p : state_->paths)
    if ((p.what == WatchFor::kContent || what == WatchFor::kName) && p.path == path) return true;
  return false;
}

void TurnChangeWatchOffForTesting(bool off) noexcept { g_off.store(off); }

}  // namespace tvx::platform
