// A test-only allocation hook: malloc, calloc, realloc and every operator new
// of the test executable go through it, so that one chosen allocation of the
// current thread fails. It also counts live heap blocks, so a test can tell
// that an operation that failed half-way gave back everything it took.
// Linked into the fault tests only, never into the library.
#pragma once

#include <cstdint>

namespace tvx::fault {

// From now on, the k-th allocation (1-based) of this thread fails, once.
// With `spareLibxml2`, allocations made by libxml2 itself are neither
// counted nor failed (its XPath evaluation does not survive them).
void FailAllocation(uint64_t k, bool spareLibxml2 = false) noexcept;
// Stops failing and counting; answers the allocations seen since FailAllocation
// and whether the chosen one was reached (and failed).
struct Outcome {
  uint64_t allocations = 0;
  bool failed = false;
};
Outcome StopFailing() noexcept;

// Heap blocks allocated and not yet freed, over the whole process.
int64_t LiveBlocks() noexcept;

}  // namespace tvx::fault
