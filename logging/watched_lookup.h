// The file-system part of a record's dispatch (the razerer.ini beside the
// executable, the logger's location and the loaded logger, or the answer
// that there is none) kept between records while change notification says
// that nothing it depended on changed: the INI files, the hive file, the
// location, the logger file and every folder on their paths. Then a record
// costs one non-blocking read instead of path checks. When nothing can be
// watched (no notification, a file system without it, a lost notification),
// each record looks again, with the caches of record_sources and
// logger_location checking every path.
#pragma once

#include <memory>

#include "logging/ini_cache.h"
#include "logging/record_sources.h"

namespace tvx::log {

// The parsed razerer.ini beside the executable (null when there is none).
// False when its path cannot be looked at: the record is lost.
bool GetExecutableIni(IniCache::Handle& ini) noexcept;
// The logger as a fresh lookup finds it, loaded; null when there is none.
// A logger that takes it (alLogWatched) is told, before its record, of the
// watch on the log at `logPath` (the record's LoggerConfig path): the watch
// covers the log's file (its name and mode, not its writes) and its folder,
// with the lookup's paths, and the logger is told whenever it
// begins anew (first, and after every change) or cannot be had. So the
// logger learns of every change by the next record without a check of its
// own.
std::shared_ptr<const LoadedLogger> GetLogger(const char16_t* logPath) noexcept;

}  // namespace tvx::log
