// One record to the logger: configuration from the defaults, razerer.ini
// and the environment variable, the process filter, the logger's location,
// then the call. Whatever fails loses the record and nothing else.
#include "logging/dispatch.h"

#include "logging/config_cache.h"
#include "logging/ini_cache.h"
#include "logging/logger_config.h"
#include "logging/logger_location.h"
#include "logging/logging_settings.h"
#include "logging/record_sources.h"
#include "platform/file_identity.h"

namespace tvx::log {

void DispatchLogRecord(const char* file, uint32_t line, uint16_t level, int32_t code,
                       const char16_t* message) noexcept {
  const ExecutableFacts& exe = GetExecutableFacts();
  if (!exe.known || !message) return;
  // The razerer.ini next to the executable is looked at once per record and
  // serves both the settings and the logger's location.
  platform::FileIdentity exeIni;
  if (!platform::GetFileIdentity(exe.iniPath, exeIni)) return;
  IniCache::Handle ini = IniCache::Instance().Get(exe.iniPath, exeIni);
  EnvironmentFields fields = GetEnvironmentFields();
  LoggerConfig config;
  if (!GetRecordConfig(ini, fields, config)) return;
  if (!ProcessPassesFilter(*fields, exe.name)) return;
  char16_t loggerPath[kPathUnits];
  if (!LocateLoggerLibrary(loggerPath, exeIni)) return;
  std::shared_ptr<const LoadedLogger> logger = GetLoadedLogger(loggerPath);
  if (!logger) {
    ForgetLoggerLocation();  // the place may have changed under the cached answer
    return;
  }
  // No lock is held here: several threads may be inside the logger at once.
  logger->alWrite(file ? file : "", line, &config, u"comlib", ModuleFileName(), code, level,
                  message);
}

}  // namespace tvx::log
