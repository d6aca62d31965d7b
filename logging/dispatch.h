// Hands one formatted record to the logger library.
#pragma once

#include <cstdint>

namespace tvx::log {

// Builds the record's configuration, applies the process filter, finds and
// calls the logger. Any failure loses the record silently.
void DispatchLogRecord(const char* file, uint32_t line, uint16_t level, int32_t code,
                       const char16_t* message) noexcept;

// This library's file name (no directory), or empty; set when it is loaded.
const char16_t* ModuleFileName() noexcept;
// This library's full path as the process loaded it (links not resolved),
// or empty when unknown or longer than 259 units.
const char16_t* ModulePath() noexcept;
// Sets both from `path`: the name part (empty when null or too long) and the
// path. Called once at load, before any record: by the DLL's entry point on
// Windows.
void SetModuleFileName(const char16_t* path) noexcept;

}  // namespace tvx::log
