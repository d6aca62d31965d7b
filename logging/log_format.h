// The log call's own UTF-16 formatter: printf-style conversions with the
// Windows wide conventions (%s takes a UTF-16 string). It writes into a
// caller's fixed buffer and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "logging/log.h"

namespace tvx::log {

// Longest message in code units; the buffer holds one more for the NUL.
inline constexpr size_t kMaxMessageUnits = 1024;
inline constexpr size_t kMessageBufferUnits = kMaxMessageUnits + 1;

// Formats `format` with `args` into `out` (capacity units, at least 1).
// Answers the units written (NUL not counted), or -1 when the format is
// malformed, asks for more arguments than given, or the text would need
// more than capacity - 1 units. On -1 the buffer content is unspecified.
long FormatLogMessage(char16_t* out, size_t capacity, const char16_t* format,
                      const LogArg* args, uint32_t argCount) noexcept;

}  // namespace tvx::log
