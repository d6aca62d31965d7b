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

}  // namespace tvx::log
