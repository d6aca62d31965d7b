/*
 * Serves registry lookups from an INI file. Each ReadHklmValue loads and parses the file anew; a
 * caller that caches values can compare GetHklmIdentity, which resolves the same path.
 */
#include <cstdlib>

#include "platform/hklm_registry.h"
#include "platform/ini_profile.h"
#include "platform/native_text.h"

namespace tvx::platform {
namespace {

bool HivePath(char16_t* out, size_t capacity) noexcept {
  const char* file = std::getenv("ZYRKAL_HKLM_FILE");
  // An empty variable counts as unset. The environment is read on every call, so a changed path
  // takes effect at the next one.
  if (!file || !*file) file = "/etc/zyrkal/hklm.ini";
  return FromNative(file, out, capacity);
}

}  // namespace

bool ReadHklmValue(const char16_t* keyPath, const char16_t* name, RegistryValue& value) noexcept {
  try {
    value = RegistryValue();
    if (!keyPath || !name) return false;
    char16_t path[kNativeBufferBytes];
    if (!HivePath(path, kNativeBufferBytes)) return false;
    IniDocument hive;
    if (!LoadIniFile(path, hive)) return false;
    const std::u16string* raw = hive.Find(keyPath, name, true);
    if (!raw) return false;
    size_t colon = raw->find(u':');
    // The first colon splits, so "REG_SZ:C:\data" gives type "REG_SZ" and data "C:\data"; a value
    // with no type before the colon is refused.
    if (colon == std::u16string::npos || colon == 0) return false;
    value.type = raw->substr(0, colon);
    value.data = raw->substr(colon + 1);
    return true;
  } catch (...) {
    value = RegistryValue();
    return false;
  }
}

bool GetHklmIdentity(FileIdentity& id) noexcept {
  char16_t path[kNativeBufferBytes];
  if (!HivePath(path, kNativeBufferBytes)) {
    id = FileIdentity();
    return false;
  }
  return GetFileIdentity(path, id);
}

bool GetHklmFilePath(char16_t* out, size_t capacity) noexcept { return HivePath(out, capacity); }

}  // namespace tvx::platform
