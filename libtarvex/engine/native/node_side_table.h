// What a tree keeps for a few of its nodes outside the nodes themselves:
// a map from a node's 32-bit reference to a pointer, open addressing with
// linear probing, at most half full. A node says by a flag bit that it has
// an entry, so nodes without one never look here; the entries are few (the
// nodes a caller holds a handle to, the attributes whose value text was
// asked for), so the map stays small and hot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtarvex/engine/native/tree_region.h"

namespace tvx::engine::native {

class NodeSideTable {
 public:
  NodeSideTable() noexcept = default;
  ~NodeSideTable();
  NodeSideTable(const NodeSideTable&) = delete;
  NodeSideTable& operator=(const NodeSideTable&) = delete;

  // The value of `key` (not 0); null when there is none.
  void* Find(TreeRef key) const noexcept {
    if (slots_ == nullptr) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.key == key) return slot.value;
      if (slot.key == 0) return nullptr;
    }
  }
  // Sets the value of `key` (not 0; `value` not null), adding the entry
  // when there is none. False (the map unchanged) when memory is short.
  bool Set(TreeRef key, void* value) noexcept;
  // Nothing when there is no such key.
  void Erase(TreeRef key) noexcept;
  size_t Size() const noexcept { return size_; }

 private:
  struct Slot {
    TreeRef key;  // 0: empty
    void* value;
  };

  size_t Home(TreeRef key) const noexcept {
    // Keys of one aligned window of `capacity` units keep their order and
    // distance (nodes handed out one after another touch neighbouring
    // slots, not one cache line each); each window starts at a place of
    // its own (Fibonacci hashing of the window's number).
    const uint64_t window = key >> bits_;
    return static_cast<size_t>(key + ((window * 0x9E3779B97F4A7C15ULL) >> (64 - bits_))) & mask_;
  }
  bool Grow() noexcept;

  Slot* slots_ = nullptr;
  size_t mask_ = 0;  // capacity - 1, the capacity a power of two
  size_t size_ = 0;
  unsigned bits_ = 0;  // log2 of the capacity
};

// What the region finds for a node of a tree (SegmentInfo::owner): the
// tree's side tables.
struct NodeSideTables {
  NodeSideTable proxies;     // the DOM layer's object of a node (kHasProxy)
  NodeSideTable valueTexts;  // an attribute's value text node (kHasValueText)
};

}  // namespace tvx::engine::native
