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

}  // namespace tvx::engine
