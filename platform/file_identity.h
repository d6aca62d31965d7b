// What tells whether a file changed: its identity and modification time.
#pragma once

#include <cstdint>

namespace tvx::platform {

struct FileIdentity {
  bool exists = false;
  bool isDirectory = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  // True while the modification is so recent that another write within the
  // file system's clock granularity could go unseen: do not trust a cache.
  bool recent = false;
  bool SameAs(const FileIdentity& o) const noexcept {
    return exists == o.exists && isDirectory == o.isDirectory && device == o.device &&
           inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
           changedNs == o.changedNs;
  }
};

// Fills `id` (exists false when the path names nothing). False only when the
// path cannot be converted.
bool GetFileIdentity(const char16_t* path, FileIdentity& id) noexcept;

}  // namespace tvx::platform
