// What a record's dispatch reads that rarely changes, kept between records
// and checked cheaply each time: the executable's facts (fixed for the
// process), the environment variable's fields (kept while its value is the
// same) and the loaded logger (kept while its file is the same).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logging/logger_config.h"

namespace tvx::log {

// Paths that cannot change while the process runs, worked out once.
struct ExecutableFacts {
  bool known = false;
  char16_t iniPath[kPathUnits] = {};     // razerer.ini next to the executable
  char16_t loggerPath[kPathUnits] = {};  // the logger next to the executable
  char16_t name[kPathUnits] = {};        // file name without its last extension
  bool moduleKnown = false;
  char16_t moduleIniPath[kPathUnits] = {};  // razerer.ini next to this library
};
const ExecutableFacts& GetExecutableFacts() noexcept;

using EnvironmentFields = std::shared_ptr<const std::vector<std::u16string>>;
// The variable's fields (empty when unset or empty); null only when memory
// runs out.
EnvironmentFields GetEnvironmentFields() noexcept;

struct LoadedLogger {
  void* library = nullptr;
  AlWriteFn alWrite = nullptr;
  AlLogWatchedFn logWatched = nullptr;  // null when the logger does not offer it
  // Which watch of the log the logger was last told of (watched_lookup.cpp;
  // 0: none, or that the log is not watched).
  mutable uint64_t toldWatch = 0;
  LoadedLogger() = default;
  LoadedLogger(const LoadedLogger&) = delete;
  LoadedLogger& operator=(const LoadedLogger&) = delete;
  ~LoadedLogger();
};
// The logger at `path`, loaded (or reused while its file is unchanged); null
// when it cannot be loaded or has no "alWrite". A caller keeps the handle for
// the duration of its call, so a replaced logger is unloaded only when the
// last call into it has returned.
std::shared_ptr<const LoadedLogger> GetLoadedLogger(const char16_t* path) noexcept;

}  // namespace tvx::log
