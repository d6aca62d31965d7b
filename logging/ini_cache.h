// Parsed INI files, kept while the file's identity and modification time
// stay the same, so a record does not parse the same file again.
#pragma once

#include <memory>
#include <mutex>

#include "platform/file_identity.h"
#include "platform/ini_profile.h"

namespace tvx::log {

class IniCache {
 public:
  using Handle = std::shared_ptr<const platform::IniDocument>;
  static IniCache& Instance() noexcept;
  // The parsed file, or null when there is no readable regular file at `path`.
  Handle Get(const char16_t* path) noexcept;
  // The same with the identity already taken by the caller.
  Handle Get(const char16_t* path, const platform::FileIdentity& id) noexcept;

 private:
  struct Entry {
    char16_t path[4096] = {};
    size_t length = 0;  // of `path`, so that a lookup compares lengths first
    platform::FileIdentity id;
    Handle doc;
  };
  static constexpr int kEntries = 4;
  std::mutex mutex_;
  Entry entries_[kEntries];
  int nextVictim_ = 0;
};

}  // namespace tvx::log
