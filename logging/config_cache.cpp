/*
 * Keeps the last built configuration together with the inputs it came from, and answers a record
 * by copying it while those inputs stay the same. One entry serves the whole process. Its mutex is
 * also held during a rebuild, so threads arriving meanwhile wait and, with the same inputs, copy
 * the finished result. A path value containing '%' bypasses both the entry and the lock.
 */
#include "logging/config_cache.h"

#include <cstring>
#include <mutex>
#include <string>

#include "logging/logging_settings.h"
#include "platform/environment.h"

namespace tvx::log {
namespace {

struct ConfigCache {
  std::mutex mutex;
  bool valid = false;
  IniCache::Handle ini;  // held, so that a new parse never reuses the address
  EnvironmentFields fields;
  bool tmpSet = false;
  std::string tmp;
  bool ok = false;
  LoggerConfig config;
};

ConfigCache& TheCache() noexcept {
  static ConfigCache* cache = new ConfigCache();  // never destroyed, see IniCache
  return *cache;
}

bool PathUsesEnvironment(const platform::IniDocument* ini) noexcept {
  return platform::ProfileValueContains(ini, u"logging", u"path", u'%', kPathUnits - 1);
}

bool Build(const IniCache::Handle& ini, const EnvironmentFields& fields, LoggerConfig& config) noexcept {
  FillDefaultConfig(config);
  return ReadLoggingSettings(ini.get(), config) && ApplyEnvironmentPath(*fields, config);
}

}  // namespace

bool GetRecordConfig(const IniCache::Handle& ini, const EnvironmentFields& fields,
                     LoggerConfig& config) noexcept {
  if (!fields) return false;
  if (PathUsesEnvironment(ini.get())) return Build(ini, fields, config);
  ConfigCache& cache = TheCache();
  try {
    const char* tmp = platform::GetEnvironmentRaw("TMPDIR");
    std::lock_guard<std::mutex> lock(cache.mutex);
    // The ini handles compare by address, so a newly parsed document forces a rebuild even if its
    // text is equal. tmpSet tells an unset TMPDIR from an empty one, since both are stored as "".
    if (cache.valid && cache.ini == ini && cache.fields == fields && cache.tmpSet == (tmp != nullptr) &&
        (!tmp || cache.tmp == tmp)) {
      std::memcpy(&config, &cache.config, sizeof config);
      return cache.ok;
    }
    // A false result is kept as well: the same inputs answer false again without another build.
    cache.ok = Build(ini, fields, cache.config);
    cache.ini = ini;
    cache.fields = fields;
    cache.tmpSet = tmp != nullptr;
    cache.tmp = tmp ? tmp : "";
    cache.valid = true;
    std::memcpy(&config, &cache.config, sizeof config);
    return cache.ok;
  } catch (...) {
    cache.valid = false;
    return Build(ini, fields, config);
  }
}

}  // namespace tvx::log
