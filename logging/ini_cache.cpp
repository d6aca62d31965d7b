#include "logging/ini_cache.h"

#include <string_view>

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
  if (platform::TextLength(path) >= sizeof(Entry::path) / sizeof(char16_t)) return nullptr;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* slot = nullptr;
    for (Entry& e : entries_)
      if (e.path[0] && std::u16string_view(e.path) == path) slot = &e;
    if (slot && slot->id.SameAs(id) && !slot->id.recent) return slot->doc;
    auto doc = std::make_shared<platform::IniDocument>();
    if (!platform::LoadIniFile(path, *doc)) doc.reset();
    if (!slot) {
      slot = &entries_[nextVictim_];
      nextVictim_ = (nextVictim_ + 1) % kEntries;
      platform::CopyText(slot->path, sizeof(Entry::path) / sizeof(char16_t), path);
    }
    slot->id = id;
    slot->doc = doc;
    return doc;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tvx::log
