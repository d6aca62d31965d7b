// Building a record's LoggerConfig: defaults, the "logging" section of
// razerer.ini and the environment variable OBRIX_KT_DIZIRAVO_COMLIB_LOGGING.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logging/logger_config.h"
#include "platform/ini_profile.h"

namespace tvx::log {

inline constexpr char16_t kLoggingVariable[] = u"OBRIX_KT_DIZIRAVO_COMLIB_LOGGING";
inline constexpr char kLoggingVariableAscii[] = "OBRIX_KT_DIZIRAVO_COMLIB_LOGGING";
inline constexpr char16_t kIniFileName[] = u"razerer.ini";
inline constexpr char16_t kDefaultLogFileName[] = u"obrix_kt_diziravo_comlib.log";

// The defaults: path in the temporary directory ($TMPDIR, else the user's
// own /tmp/zyrkal-<uid>; empty when it cannot be built or that directory is
// not the user's alone), level "e", 25 MiB, 2 old files, the callback
// CopyFirstEnvField.
void FillDefaultConfig(LoggerConfig& config) noexcept;

// Applies the "logging" section of `ini` (null: no INI file, nothing
// changes). Every key is read whether or not "path" changed. False when the
// "path" value cannot be expanded or simplified within 260 units.
bool ReadLoggingSettings(const platform::IniDocument* ini, LoggerConfig& config) noexcept;
// The same for the INI file at `iniPath`, through the parsed-file cache.
bool ReadLoggingSettings(const char16_t* iniPath, LoggerConfig& config) noexcept;

// Splits the variable's value at every ','. False (list empty) when the
// variable is unset or empty.
bool ReadLoggingEnvironment(std::vector<std::u16string>& fields) noexcept;
// Splitting alone: "a,,b" gives a, "", b; "a," gives a, "".
void SplitEnvironmentFields(const std::u16string& value, std::vector<std::u16string>& fields);

// Field 2 of the variable overrides `path`: a bare file name is put in the
// temporary directory, anything else is the path. An empty field changes
// nothing. False when the result does not fit.
bool ApplyEnvironmentPath(const std::vector<std::u16string>& fields, LoggerConfig& config) noexcept;
// The process filter of fields 3, 4, ...: true when this executable (name
// without extension, ASCII case ignored) may write.
bool ProcessPassesFilter(const std::vector<std::u16string>& fields,
                         const char16_t* executableName) noexcept;

// The logger's callback: copies the variable's first field, read afresh.
int32_t CopyFirstEnvField(char16_t* buffer, uint64_t capacity) noexcept;

}  // namespace tvx::log
