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
// Sets it to the name part of `path` (empty when null or too long). Called
// once at load, before any record: by the DLL's entry point on Windows.
void SetModuleFileName(const char16_t* path) noexcept;

}  // namespace tvx::log
