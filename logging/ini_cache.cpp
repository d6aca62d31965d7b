/*
 * Searches four slots for the path and returns the stored document while the file's identity
 * matches; otherwise it parses the file and stores the result. The mutex is held throughout,
 * parsing included.
 */
#include "logging/ini_cache.h"

#include <cstring>

#include "platform/path_ops.h"

namespace tvx::log {

IniCache& IniCache::Instance() noexcept {
  // Never destroyed: records may still be written while the process exits.
  static IniCache* cache = new IniCache();
  return *cache;
}

IniCache::Handle IniCache::Get(const char16_t* path) noexcept {
  platform::FileIdentity id;
  if (!platform::GetFileIdentity(path, id)) return nullptr;
  return Get(path, id);
}

IniCache::Handle IniCache::Get(const char16_t* path, const platform::FileIdentity& id) noexcept {
  if (!path || !id.exists || id.isDirectory) return nullptr;
  const size_t length = platform::TextLength(path);
  if (length >= sizeof(Entry::path) / sizeof(char16_t)) return nullptr;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* slot = nullptr;
    for (Entry& e : entries_) {
      if (e.length == length && length != 0 &&
          std::memcmp(e.path, path, length * sizeof(char16_t)) == 0) {
        slot = &e;
        break;
      }
    }
    // An identity stored as recent never counts as a match, so that file is parsed again.
    if (slot && slot->id.SameAs(id) && !slot->id.recent) return slot->doc;
    auto doc = std::make_shared<platform::IniDocument>();
    // A failed load is stored as null and returned until the test above fails.
    if (!platform::LoadIniFile(path, *doc)) doc.reset();
    if (!slot) {
      // Slots are reused in turn: a fifth path replaces slot 0, while handles already given out
      // keep its old document alive.
      slot = &entries_[nextVictim_];
      nextVictim_ = (nextVictim_ + 1) % kEntries;
      platform::CopyText(slot->path, sizeof(Entry::path) / sizeof(char16_t), path);
      slot->length = length;
    }
    slot->id = id;
    slot->doc = doc;
    return doc;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tvx::log
