// A test hook over the native trees' allocations: once armed with k, the
// k-th allocation that a tree makes (a node, a name, a string, a value, a
// chunk) fails, once. For tests of edits that must change all or nothing;
// until a test first arms it, it costs one load and test of a plain flag
// (a thread-local variable of a shared library costs a call to reach).
#pragma once

#include <atomic>
#include <cstdint>

namespace tvx::engine::native {

namespace allocation_hook {
extern std::atomic<bool> g_allocationHookUsed;  // set by the first arming, never cleared
extern thread_local uint64_t g_allocationCountdown;  // 0: disarmed
}  // namespace allocation_hook

// False when the armed allocation is this one: the caller then fails as if
// the heap were exhausted.
inline bool AllocationAllowed() noexcept {
  if (!allocation_hook::g_allocationHookUsed.load(std::memory_order_relaxed)) return true;
  uint64_t& countdown = allocation_hook::g_allocationCountdown;
  return countdown == 0 || --countdown != 0;
}

}  // namespace tvx::engine::native
