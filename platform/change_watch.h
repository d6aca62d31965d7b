// Change notification for the paths a lookup depended on: once watched, a
// path is known unchanged until something that its resolution or its file
// depends on changes (an entry of any folder on the way, a symbolic link
// followed, the file or folder itself). Used so that a lookup is repeated
// only after a change instead of being checked for every use.
//
// Linux: inotify, for paths on local file systems (ext4, xfs, btrfs, tmpfs,
// overlayfs, ...); elsewhere, and on Windows, nothing can be watched and
// the caller checks every time, as before.
#pragma once

#include <cstdint>
#include <memory>

namespace tvx::platform {

// What counts as a change of the file at the end of a watched path.
enum class WatchFor {
  kContent,  // also every write to it (a file that is read, such as an INI)
  kName,     // only that the file's folder holds this file under this name,
             // with this mode and owner (a file that is written, such as a
             // log; the folders further up are not watched)
};

class ChangeWatch {
 public:
  ChangeWatch() noexcept;
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Takes in the notifications that arrived (one non-blocking read when
  // nothing happened). True when no watched path changed since it was
  // watched. False after a change, a lost notification (the queue
  // overflowed) or while nothing can be watched; then every path is
  // forgotten and must be watched again.
  bool Unchanged() noexcept;
  // Watches `path` (absolute; it need not exist). False when it cannot be
  // watched completely: a relative path, a file system without reliable
  // notification, no notification queue, too many paths. After a failure
  // nothing is watched until Unchanged() starts anew (at most once a second);
  // only a path watched for its name fails alone (and is not tried again
  // before the next change).
  bool Watch(const char16_t* path, WatchFor what = WatchFor::kContent) noexcept;
  // True when `path` has been watched for `what` (or more) since the last
  // change.
  bool Watches(const char16_t* path, WatchFor what = WatchFor::kContent) const noexcept;
  // Changes with every forgetting of the watched paths (after a change, a
  // lost notification or a failure): a path watched in this generation is
  // still watched.
  uint64_t Generation() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// For tests: while `off`, nothing can be watched, as where notification
// cannot be had, so that every use looks again.
void TurnChangeWatchOffForTesting(bool off) noexcept;

}  // namespace tvx::platform
