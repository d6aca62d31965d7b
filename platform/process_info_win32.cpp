/*
 * Asks Windows for the ids on each call, and converts its clock, which counts from 1601, to Unix
 * time.
 */
#include <windows.h>

#include "platform/process_info.h"

namespace tvx::platform {

uint32_t CurrentProcessId() noexcept { return ::GetCurrentProcessId(); }

uint32_t CurrentThreadId() noexcept { return ::GetCurrentThreadId(); }

int64_t NowUtcMilliseconds() noexcept {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  constexpr uint64_t kTicksFrom1601To1970 = 116'444'736'000'000'000ull;  // 100 ns steps
  // 10,000 steps of 100 ns make a millisecond; the remainder is dropped.
  return static_cast<int64_t>((ticks - kTicksFrom1601To1970) / 10'000);
}

}  // namespace tvx::platform
