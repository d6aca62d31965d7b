#include "logging/logger_location.h"

#include "logging/ini_cache.h"
#include "logging/logger_config.h"
#include "logging/logging_settings.h"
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

// This function's own address identifies the module the dispatch lives in.
void ModuleMarker() noexcept {}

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

bool LocateLoggerLibrary(char16_t* out) noexcept {
  if (!out) return false;
  char16_t ini[kPathUnits];
  platform::FileIdentity id;
  bool found = GetPathNextToModule(reinterpret_cast<const void*>(&ModuleMarker), kIniFileName,
                                   ini, kPathUnits) &&
               platform::GetFileIdentity(ini, id) && id.exists;
  if (!found) {
    found = GetPathNextToModule(nullptr, kIniFileName, ini, kPathUnits) &&
            platform::GetFileIdentity(ini, id) && id.exists;
  }
  if (!found) return GetPathNextToModule(nullptr, kLoggerFileName, out, kPathUnits);

  char16_t baseDir[kPathUnits];
  if (!platform::CopyText(baseDir, kPathUnits, ini) || !platform::PathRemoveFileSpec(baseDir))
    return false;
  char16_t location[kPathUnits], simplified[kPathUnits];
  IniCache::Handle doc = IniCache::Instance().Get(ini, id);
  if (!GetLoggerLocationFromIni(baseDir, location, doc.get())) return false;
  if (!platform::PathSimplify(simplified, kPathUnits, location)) return false;
  platform::FileIdentity where;
  platform::GetFileIdentity(simplified, where);
  if (!(where.exists && where.isDirectory) && !platform::PathRemoveFileSpec(simplified))
    return false;
  return platform::PathAppend(simplified, kPathUnits, kLoggerFileName) &&
         platform::CopyText(out, kPathUnits, simplified);
}

}  // namespace tvx::log
