/*
 * Builds a record's logger settings in layers inside the caller's LoggerConfig: built-in defaults,
 * the INI section, then the environment variable. The INI step passes the values already in the
 * config as fallbacks, so the defaults must be filled in first, and the environment path must be
 * applied after it to win. The variable is split once into a list whose positions carry the
 * meaning: the second field is the path, the third and later ones the process filter. The callback
 * given to the logger reads the variable itself instead of using that list.
 */
#include "logging/logging_settings.h"

#include <cstring>

#include "logging/ini_cache.h"
#include "platform/environment.h"
#include "platform/expand_env.h"
#include "platform/path_ops.h"

namespace tvx::log {
namespace {

constexpr char16_t kSection[] = u"logging";

// The field's present content is the fallback for a missing key. It is thus both input and target,
// hence the separate buffer for the value read.
template <size_t N>
void ReadStringKey(const platform::IniDocument* ini, const char16_t* key, char16_t (&field)[N]) {
  char16_t value[N];
  platform::ReadProfileString(ini, kSection, key, field, value, N);
  platform::CopyText(field, N, value);  // cut to the width read: always fits
}

}  // namespace

void FillDefaultConfig(LoggerConfig& config) noexcept {
  // Zeroing everything leaves AppId and both separators as empty strings and ends the level after
  // the single unit set below.
  std::memset(&config, 0, sizeof config);
  if (!platform::GetTempDirectory(config.path, kPathUnits) ||
      !platform::PathAppend(config.path, kPathUnits, kDefaultLogFileName))
    config.path[0] = 0;
  config.level[0] = u'e';
  config.GetEnvFieldCallback = &CopyFirstEnvField;
  config.maxsize = kDefaultMaxSize;
  config.rotation = kDefaultRotation;
}

bool ReadLoggingSettings(const platform::IniDocument* ini, LoggerConfig& config) noexcept {
  if (!ini) return true;
  ReadStringKey(ini, u"level", config.level);
  ReadStringKey(ini, u"AppId", config.AppId);

  char16_t raw[kPathUnits], expanded[kPathUnits], simplified[kPathUnits];
  platform::ReadProfileString(ini, kSection, u"path", config.path, raw, kPathUnits);
  if (!platform::ExpandEnvironmentReferences(raw, expanded, kPathUnits)) return false;
  if (!platform::PathSimplify(simplified, kPathUnits, expanded)) return false;
  // Written only after both steps succeeded, so a failure leaves the earlier path in place; level
  // and AppId have been applied by then.
  platform::CopyText(config.path, kPathUnits, simplified);

  // Read whether or not "path" changed: stopping here would silently ignore
  // the size limit, the rotation count and the separators of the INI file.
  uint64_t sizeDefault = config.maxsize < 2147483647u ? config.maxsize : 2147483647u;
  // The fallback is passed as a signed 32-bit number, so a larger maxsize is first cut to
  // 2147483647. The built-in 26214400 passes unchanged.
  config.maxsize = platform::ReadProfileInt(ini, kSection, u"maxsize",
                                            static_cast<int32_t>(sizeDefault));
  config.rotation = platform::ReadProfileInt(ini, kSection, u"rotation",
                                             static_cast<int32_t>(config.rotation));
  ReadStringKey(ini, u"FieldSep", config.FieldSep);
  ReadStringKey(ini, u"RecordSep", config.RecordSep);
  return true;
}

bool ReadLoggingSettings(const char16_t* iniPath, LoggerConfig& config) noexcept {
  IniCache::Handle ini = IniCache::Instance().Get(iniPath);
  return ReadLoggingSettings(ini.get(), config);
}

// The piece after the last comma is always added, even when empty, so the result has at least one
// field: an empty value gives one empty field.
void SplitEnvironmentFields(const std::u16string& value, std::vector<std::u16string>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(u',', start);
    if (comma == std::u16string::npos) {
      fields.push_back(value.substr(start));
      return;
    }
    fields.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
}

bool ReadLoggingEnvironment(std::vector<std::u16string>& fields) noexcept {
  try {
    fields.clear();
    std::u16string value;
    if (!platform::GetEnvironmentValue(kLoggingVariable, value) || value.empty()) return false;
    SplitEnvironmentFields(value, fields);
    // An exception while reading or splitting is answered like an unset variable: an empty list
    // and false.
    return true;
  } catch (...) {
    fields.clear();
    return false;
  }
}

bool ApplyEnvironmentPath(const std::vector<std::u16string>& fields, LoggerConfig& config) noexcept {
  if (fields.size() < 2 || fields[1].empty()) return true;
  const char16_t* field = fields[1].c_str();
  if (!platform::PathIsFileSpec(field)) return platform::CopyText(config.path, kPathUnits, field);
  // Joined in a local buffer, so config.path keeps its old value when the temporary directory is
  // missing or the name does not fit.
  char16_t path[kPathUnits];
  return platform::GetTempDirectory(path, kPathUnits) &&
         platform::PathAppend(path, kPathUnits, field) &&
         platform::CopyText(config.path, kPathUnits, path);
}

bool ProcessPassesFilter(const std::vector<std::u16string>& fields,
                         const char16_t* executableName) noexcept {
  // Only the third field can open the filter to everyone, by being absent, empty or "*"; a "*"
  // further on is compared as a plain name. With ",,app1,app2" just the executables app1 and app2
  // pass.
  if (fields.size() < 3 || fields[2].empty() || fields[2] == u"*") return true;
  if (!executableName || !*executableName) return false;
  for (size_t i = 2; i < fields.size(); ++i)
    if (platform::EqualsIgnoreAsciiCase(fields[i].c_str(), executableName)) return true;
  return false;
}

int32_t CopyFirstEnvField(char16_t* buffer, uint64_t capacity) noexcept {
  if (!buffer || capacity == 0) return 0;
  // Ends the buffer first, so the caller finds an empty string on the later returns of 0.
  buffer[0] = 0;
  std::u16string value;
  if (!platform::GetEnvironmentValue(kLoggingVariable, value) || value.empty()) return 0;
  size_t len = value.find(u',');
  if (len == std::u16string::npos) len = value.size();
  // Capacity counts UTF-16 units including the NUL: a field of 5 units needs 6. A field that does
  // not fit is refused, not cut.
  if (len + 1 > capacity) return 0;
  std::memcpy(buffer, value.data(), len * sizeof(char16_t));
  buffer[len] = 0;
  return 1;
}

}  // namespace tvx::log
