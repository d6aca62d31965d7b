// Where the logger library lies: next to this library or the executable, as
// an "razerer.ini" there says (directly or through HKEY_LOCAL_MACHINE).
#pragma once

#include <cstddef>

#include "logging/lookup_paths.h"
#include "platform/dynamic_library.h"
#include "platform/file_identity.h"
#include "platform/ini_profile.h"

namespace tvx::log {

inline constexpr auto& kLoggerFileName = platform::kLoggerLibraryFileName;

// The directory of the module containing `moduleAddress` (null: the
// executable) joined with `fileName` (empty: the directory itself). False
// when an argument is absent, capacity is below 260 or the path cannot be had.
bool GetPathNextToModule(const void* moduleAddress, const char16_t* fileName, char16_t* out,
                         size_t capacity) noexcept;

// The logger's location from the sections "zyrkalLogger.dll" and "library"
// of `ini` (the file found in `baseDir`); `out` has 260 units.
bool GetLoggerLocationFromIni(const char16_t* baseDir, char16_t* out,
                              const platform::IniDocument* ini) noexcept;
// The same reading the file at `iniPath`.
bool GetLoggerLocationFromIni(const char16_t* baseDir, char16_t* out,
                              const char16_t* iniPath) noexcept;

// The logger's full path into `out` (260 units). False when it cannot be
// worked out. `used`, when given, receives the INI files, the hive file and
// the location the answer depended on (not the logger's own path).
bool LocateLoggerLibrary(char16_t* out, LookupPaths* used = nullptr) noexcept;
// The same when the caller has just taken the identity of the razerer.ini
// next to the executable (saves looking at the file twice for one record).
bool LocateLoggerLibrary(char16_t* out, const platform::FileIdentity& exeIni,
                         LookupPaths* used = nullptr) noexcept;
// Drops the kept answer of LocateLoggerLibrary (the logger was not found there).
void ForgetLoggerLocation() noexcept;

}  // namespace tvx::log
