// The running process and thread, and the wall clock, for log lines.
#pragma once

#include <cstdint>

namespace tvx::platform {

uint32_t CurrentProcessId() noexcept;
// The system's id of the calling thread (not a library handle).
uint32_t CurrentThreadId() noexcept;
// Milliseconds since 1970-01-01 UTC.
int64_t NowUtcMilliseconds() noexcept;

}  // namespace tvx::platform
