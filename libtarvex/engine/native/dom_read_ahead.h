// Reading ahead of a walk along a sibling list.
//
// A load places its nodes in its tree's chunks in document order, so the
// siblings of a loaded list lie at ascending addresses, but at irregular
// distances (an element with attributes and children stands further from
// its next sibling than an empty one). The processor's own prefetcher does
// not follow such a walk, and each step then waits for memory: listing
// 100,000 children took about 100 ns a child. Touching the memory ahead of
// the walk, a few cache lines a step, turns the walk into one stream. A
// list that edits have rearranged is walked just as correctly; the lines
// read ahead are then merely wasted.
#pragma once

#include <cstdint>

namespace tvx::engine::native {

class ReadAhead {
 public:
  // `node`: the node the walk has reached.
  void At(const void* node) noexcept {
    const uintptr_t at = reinterpret_cast<uintptr_t>(node);
    // Started, or jumped back or far ahead (another chunk, an edited list).
    if (at > next_ || next_ - at > kDistance) next_ = at;
    // A few lines a step, so that a short list costs little.
    const uintptr_t end = at + kDistance;
    for (int i = 0; i < kLinesPerStep && next_ < end; ++i, next_ += kLine) {
      __builtin_prefetch(reinterpret_cast<const void*>(next_));
    }
  }

 private:
  static constexpr uintptr_t kLine = 64;
  static constexpr uintptr_t kDistance = 4096;  // about memory's latency, at a few ns a step
  static constexpr int kLinesPerStep = 8;
  uintptr_t next_ = 0;
};

}  // namespace tvx::engine::native
