#include "logging/logger_location.h"

#include <mutex>
#include <string_view>

#include "logging/ini_cache.h"
#include "logging/logger_config.h"
#include "logging/logging_settings.h"
#include "logging/record_sources.h"
#include "platform/file_identity.h"
#include "platform/hklm_registry.h"
#include "platform/module_path.h"
#include "platform/path_ops.h"

namespace tvx::log {
namespace {

constexpr char16_t kLoggerSection[] = u"zyrkalLogger.dll";
constexpr size_t kRegistryValueBytes = 520;

// The registry value named by the INI file, when it is a REG_SZ that fits.
bool ReadLocationFromRegistry(const platform::IniDocument* ini, char16_t* out) noexcept {
  char16_t key[kPathUnits], name[kPathUnits];
  platform::ReadProfileString(ini, kLoggerSection, u"key", u"", key, kPathUnits);
  if (!key[0]) return false;
  platform::ReadProfileString(ini, kLoggerSection, u"name", u"", name, kPathUnits);
  if (!name[0]) return false;
  platform::RegistryValue value;
  if (!platform::ReadHklmValue(key, name, value)) return false;
  if (!platform::EqualsIgnoreAsciiCase(value.type.c_str(), u"REG_SZ")) return false;
  if ((value.data.size() + 1) * sizeof(char16_t) > kRegistryValueBytes) return false;
  return platform::CopyText(out, kPathUnits, value.data.c_str());
}

bool UsesRegistry(const platform::IniDocument* ini) noexcept {
  char16_t key[2], name[2];
  platform::ReadProfileString(ini, kLoggerSection, u"key", u"", key, 2);
  platform::ReadProfileString(ini, kLoggerSection, u"name", u"", name, 2);
  return key[0] && name[0];
}

// The answer for one parse of the INI file, kept while the hive (when the
// INI names a registry value) and the kind of the location (a folder or
// not) stay the same.
struct LocationCache {
  std::mutex mutex;
  IniCache::Handle doc;  // held: a new parse never reuses its address
  bool usesHive = false;
  platform::FileIdentity hive;
  bool ok = false;
  char16_t where[kPathUnits] = {};  // the location tested for being a folder
  bool whereIsFolder = false;
  char16_t result[kPathUnits] = {};
};

LocationCache& TheLocationCache() noexcept {
  static LocationCache* cache = new LocationCache();  // never destroyed, see IniCache
  return *cache;
}

bool IsFolder(const char16_t* path) noexcept {
  platform::FileIdentity id;
  return platform::GetFileIdentity(path, id) && id.exists && id.isDirectory;
}

// Steps 3 to 5 of the search: the location from the INI file found in
// `baseDir`, simplified (into `where`), taken as a directory or as a file
// in one.
bool ResolveLocation(const char16_t* baseDir, const platform::IniDocument* doc, char16_t* where,
                     bool& whereIsFolder, char16_t* out) noexcept {
  char16_t location[kPathUnits], result[kPathUnits];
  where[0] = 0;
  whereIsFolder = false;
  if (!GetLoggerLocationFromIni(baseDir, location, doc)) return false;
  if (!platform::PathSimplify(where, kPathUnits, location)) return false;
  whereIsFolder = IsFolder(where);
  return platform::CopyText(result, kPathUnits, where) &&
         (whereIsFolder || platform::PathRemoveFileSpec(result)) &&
         platform::PathAppend(result, kPathUnits, kLoggerFileName) &&
         platform::CopyText(out, kPathUnits, result);
}

}  // namespace

bool GetPathNextToModule(const void* moduleAddress, const char16_t* fileName, char16_t* out,
                         size_t capacity) noexcept {
  if (!fileName || !out || capacity < kPathUnits) return false;
  char16_t module[kPathUnits];
  bool ok = moduleAddress ? platform::GetModulePathOf(moduleAddress, module, kPathUnits)
                          : platform::GetExecutablePath(module, kPathUnits);
  if (!ok || !platform::PathRemoveFileSpec(module)) return false;
  return platform::PathCombine(out, capacity, module, fileName);
}

bool GetLoggerLocationFromIni(const char16_t* baseDir, char16_t* out,
                              const platform::IniDocument* ini) noexcept {
  if (!baseDir || !out) return false;
  if (ReadLocationFromRegistry(ini, out)) return true;
  char16_t value[kPathUnits];
  platform::ReadProfileString(ini, u"library", kLoggerSection, baseDir, value, kPathUnits);
  if (platform::PathIsAbsolute(value)) return platform::CopyText(out, kPathUnits, value);
  return platform::PathCombine(out, kPathUnits, baseDir, value);
}

bool GetLoggerLocationFromIni(const char16_t* baseDir, char16_t* out,
                              const char16_t* iniPath) noexcept {
  IniCache::Handle ini = IniCache::Instance().Get(iniPath);
  return GetLoggerLocationFromIni(baseDir, out, ini.get());
}

bool LocateLoggerLibrary(char16_t* out, LookupPaths* used) noexcept {
  platform::FileIdentity exeIni;
  const ExecutableFacts& facts = GetExecutableFacts();
  if (!facts.known || !platform::GetFileIdentity(facts.iniPath, exeIni)) return false;
  return LocateLoggerLibrary(out, exeIni, used);
}

bool LocateLoggerLibrary(char16_t* out, const platform::FileIdentity& exeIni,
                         LookupPaths* used) noexcept {
  const ExecutableFacts& facts = GetExecutableFacts();
  if (!out || !facts.known) return false;
  LookupPaths ignored;
  LookupPaths& paths = used ? *used : ignored;
  // The razerer.ini next to this library first, else the one next to the
  // executable; with neither, the logger next to the executable.
  const char16_t* ini = facts.iniPath;
  platform::FileIdentity id = exeIni;
  static const bool separateModuleIni =
      facts.moduleKnown && std::u16string_view(facts.moduleIniPath) != facts.iniPath;
  paths.Add(facts.iniPath);
  if (separateModuleIni) {
    paths.Add(facts.moduleIniPath);
    platform::FileIdentity moduleIni;
    if (platform::GetFileIdentity(facts.moduleIniPath, moduleIni) && moduleIni.exists) {
      ini = facts.moduleIniPath;
      id = moduleIni;
    }
  }
  if (!id.exists) return platform::CopyText(out, kPathUnits, facts.loggerPath);

  // The location is worked out from the INI file's directory.
  char16_t baseDir[kPathUnits];
  if (!platform::CopyText(baseDir, kPathUnits, ini) || !platform::PathRemoveFileSpec(baseDir))
    return false;
  IniCache::Handle doc = IniCache::Instance().Get(ini, id);
  const bool usesHive = doc && UsesRegistry(doc.get());
  if (usesHive) {
    char16_t hivePath[kPathUnits];
    if (!platform::GetHklmFilePath(hivePath, kPathUnits)) paths.complete = false;
    else paths.Add(hivePath);
  }
  LocationCache& cache = TheLocationCache();
  try {
    std::lock_guard<std::mutex> lock(cache.mutex);
    // The answer is kept while the INI file, the hive (when the INI names a
    // registry value) and the location's kind stay the same: a folder made
    // or removed there changes where the logger lies.
    platform::FileIdentity hive;
    if (usesHive) platform::GetHklmIdentity(hive);
    const bool same = doc && cache.doc == doc &&
                      (!usesHive || (cache.hive.SameAs(hive) && !hive.recent)) &&
                      cache.where[0] && IsFolder(cache.where) == cache.whereIsFolder;
    if (!same) {
      cache.ok = ResolveLocation(baseDir, doc.get(), cache.where, cache.whereIsFolder, cache.result);
      cache.doc = doc;
      cache.usesHive = usesHive;
      cache.hive = hive;
    }
    paths.Add(cache.where);
    return cache.ok && platform::CopyText(out, kPathUnits, cache.result);
  } catch (...) {
    char16_t where[kPathUnits];
    bool whereIsFolder = false;
    const bool ok = ResolveLocation(baseDir, doc.get(), where, whereIsFolder, out);
    paths.Add(where);
    return ok;
  }
}

void ForgetLoggerLocation() noexcept {
  LocationCache& cache = TheLocationCache();
  try {
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.doc.reset();
  } catch (...) {
  }
}

}  // namespace tvx::log
