// The record configuration, rebuilt only when what it is built from changed:
// the parsed razerer.ini, the environment variable's fields and $TMPDIR. A
// "path" value with %NAME% references depends on other variables and is
// rebuilt for every record.
#pragma once

#include "logging/ini_cache.h"
#include "logging/logger_config.h"
#include "logging/record_sources.h"

namespace tvx::log {

// Fills `config` as FillDefaultConfig, ReadLoggingSettings and the
// variable's path field give it; false when the record is to be lost.
bool GetRecordConfig(const IniCache::Handle& ini, const EnvironmentFields& fields,
                     LoggerConfig& config) noexcept;

}  // namespace tvx::log
