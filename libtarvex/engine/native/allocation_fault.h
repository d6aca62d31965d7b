// A test hook over the native trees' allocations: once armed with k, the
// k-th allocation that a tree makes (a node, a name, a string, a value, a
// chunk) fails, once. For tests of edits that must change all or nothing;
// disarmed, it costs one load and test of a thread-local counter.
#pragma once

#include <cstdint>

namespace tvx::engine::native {

namespace detail {
extern thread_local uint64_t g_allocationCountdown;  // 0: disarmed
}  // namespace detail

// False when the armed allocation is this one: the caller then fails as if
// the heap were exhausted.
inline bool AllocationAllowed() noexcept {
  uint64_t& countdown = detail::g_allocationCountdown;
  return countdown == 0 || --countdown != 0;
}

}  // namespace tvx::engine::native
