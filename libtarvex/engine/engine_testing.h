// Observation hooks over the engine's memory management, for tests.
#pragma once

#include <cstdint>

#include "libtarvex/engine/engine.h"

namespace tvx::engine {

struct OrphanStats {
  uint64_t liveOrphans = 0;   // detached subtrees still kept
  uint64_t freedOrphans = 0;  // detached subtrees freed so far
  uint64_t liveProxies = 0;   // node objects alive
};

OrphanStats GetOrphanStats(Document& document) noexcept;

// From now on the k-th libxml2 allocation fails, once (0 disarms). For
// single-threaded tests of edits that must change all or nothing.
void FailLibxmlAllocation(uint64_t k) noexcept;
// True once the chosen allocation has failed (or when disarmed).
bool LibxmlAllocationFailed() noexcept;

// Pools made from now on hand out each block as a heap block of its own, as
// in a sanitizer build: for tests that fail handle allocations through
// operator new or release handles with delete.
void ForceHeapBlocks(bool on) noexcept;

}  // namespace tvx::engine
