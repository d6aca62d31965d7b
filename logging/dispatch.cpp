// One record to the logger: configuration from the defaults, razerer.ini
// and the environment variable, the process filter, the logger's location,
// then the call. Whatever fails loses the record and nothing else.
#include "logging/dispatch.h"

#include "logging/config_cache.h"
#include "logging/ini_cache.h"
#include "logging/logger_config.h"
#include "logging/logging_settings.h"
#include "logging/record_sources.h"
#include "logging/watched_lookup.h"

namespace tvx::log {

void DispatchLogRecord(const char* file, uint32_t line, uint16_t level, int32_t code,
                       const char16_t* message) noexcept {
  const ExecutableFacts& exe = GetExecutableFacts();
  if (!exe.known || !message) return;
  // The razerer.ini next to the executable serves both the settings and the
  // logger's location; the file system is looked at only after a change.
  IniCache::Handle ini;
  if (!GetExecutableIni(ini)) return;
  EnvironmentFields fields = GetEnvironmentFields();
  LoggerConfig config;
  if (!GetRecordConfig(ini, fields, config)) return;
  if (!ProcessPassesFilter(*fields, exe.name)) return;
  std::shared_ptr<const LoadedLogger> logger = GetLogger(config.path);
  if (!logger) return;
  // No lock is held here: several threads may be inside the logger at once.
  logger->alWrite(file ? file : "", line, &config, u"comlib", ModuleFileName(), code, level,
                  message);
}

}  // namespace tvx::log
