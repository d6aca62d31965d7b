// The default logger's entry points: alWrite filters by level, builds the
// line and appends it; alLogWatched takes the caller's watch on the log.
#include <cstdint>

#include "logger/level_filter.h"
#include "logger/log_file.h"
#include "logger/log_line.h"
#include "logging/logger_config.h"
#include "platform/native_text.h"
#include "platform/process_info.h"

// Turns one logging call into one line of the log file named by the caller's configuration.
// alWrite returns 0 both for a written record and for one the level filter drops, and -1 for a
// missing configuration, an unusable path, a line that cannot be built or a failed append.
// alLogWatched converts its path the same way, so both can name the same file to the file layer.
extern "C" __attribute__((visibility("default"))) int32_t alWrite(
    const char* file, uint32_t line, const tvx::log::LoggerConfig* config,
    const char16_t* component, const char16_t* module, int32_t code, uint16_t level,
    const char16_t* message) {
  using namespace tvx::logger;
  if (!config) return -1;
  // The fields are fixed arrays: read them only up to their own length.
  tvx::log::LoggerConfig c = *config;
  // The last unit of each array is overwritten, so a text that fills its array loses one unit
  // instead of running on.
  c.path[tvx::log::kPathUnits - 1] = 0;
  c.AppId[tvx::log::kAppIdUnits - 1] = 0;
  c.FieldSep[tvx::log::kSeparatorUnits - 1] = 0;
  c.RecordSep[tvx::log::kSeparatorUnits - 1] = 0;
  c.level[tvx::log::kLevelUnits - 1] = 0;
  if (!LevelAllowed(c.level, level)) return 0;

  char path[tvx::platform::kNativeBufferBytes];
  if (!c.path[0] || !tvx::platform::ToNative(c.path, path, sizeof path)) return -1;

  LineFields f;
  f.timeMs = tvx::platform::NowUtcMilliseconds();
  f.pid = tvx::platform::CurrentProcessId();
  f.tid = tvx::platform::CurrentThreadId();
  f.appId = c.AppId;
  f.component = component;
  f.module = module;
  f.file = file;
  f.line = line;
  f.level = level;
  f.code = code;
  f.message = message;
  f.fieldSep = c.FieldSep;
  f.recordSep = c.RecordSep;
  char buffer[kLineBufferBytes];
  size_t size = BuildLogLine(f, buffer, sizeof buffer);
  if (size == 0) return -1;
  return AppendRecord(path, buffer, size, c.maxsize, c.rotation) ? 0 : -1;
}

extern "C" __attribute__((visibility("default"))) void alLogWatched(const char16_t* logPath) {
  char path[tvx::platform::kNativeBufferBytes];
  // The tests run left to right, so path is filled whenever named is true and is not read
  // otherwise.
  const bool named = logPath && logPath[0] && tvx::platform::ToNative(logPath, path, sizeof path);
  tvx::logger::SetWatchedLog(named ? path : nullptr);
}
