// The allocation-failure hook (allocation_fault.h) and its test entry points.
#include "libtarvex/engine/native/allocation_fault.h"

#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {

namespace allocation_hook {
std::atomic<bool> g_allocationHookUsed{false};
thread_local uint64_t g_allocationCountdown = 0;
}  // namespace allocation_hook

void FailAllocation(uint64_t k) noexcept {
  if (k != 0) allocation_hook::g_allocationHookUsed.store(true, std::memory_order_relaxed);
  allocation_hook::g_allocationCountdown = k;
}
bool AllocationFailed() noexcept { return allocation_hook::g_allocationCountdown == 0; }

}  // namespace tvx::engine::native
