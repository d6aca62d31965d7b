// What a tree keeps for a few of its nodes outside the nodes themselves:
// a map from a node's 32-bit reference to a pointer, open addressing with
// linear probing, at most half full. A node says by a flag bit that it has
// an entry, so nodes without one never look here; the entries are few (the
// nodes a caller holds a handle to, the attributes whose value text was
// asked for), so the map stays small and hot.
#pragma once

#include <cassert>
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

// The DOM layer's objects of a tree's nodes (kHasProxy), which are handed
// out and released far more often than the map above would like: one block
// of slots for each segment of the tree that holds a node with one. The
// segment's record names its block (SegmentInfo::proxyBlock, 1 + its index
// here, 0 for none yet) and the node the slot in it (TNode::spare), so that
// a lookup is two loads and no search. A released slot goes on its block's
// free list: a block has no more slots than its segment had proxies at once.
class ProxySlots {
 public:
  // The most nodes a segment holds (none is smaller than 16 bytes): the
  // most slots of a block.
  static constexpr uint32_t kMostNodesInSegment = region::kSegment / 16;

  ProxySlots() noexcept = default;
  ~ProxySlots();
  ProxySlots(const ProxySlots&) = delete;
  ProxySlots& operator=(const ProxySlots&) = delete;

  void* At(uint32_t block, uint32_t slot) const noexcept {
    assert(block != 0 && block <= size_ && slot < blocks_[block - 1].used);
    return reinterpret_cast<void*>(blocks_[block - 1].slots[slot]);
  }
  void Replace(uint32_t block, uint32_t slot, void* value) noexcept {
    assert(block != 0 && block <= size_ && slot < blocks_[block - 1].used);
    blocks_[block - 1].slots[slot] = reinterpret_cast<uintptr_t>(value);
  }
  // A slot holding `value` in the block `block` names; a block is made for
  // `block` 0 (and `block` set to it). -1 when memory is short: no slot
  // taken (a block made on the way stays, empty).
  int32_t Add(uint32_t& block, void* value) noexcept {
    if (block != 0) {
      Block& b = blocks_[block - 1];
      if (b.freeHead != 0) {
        const uint32_t slot = b.freeHead - 1u;
        b.freeHead = static_cast<uint16_t>(b.slots[slot]);
        b.slots[slot] = reinterpret_cast<uintptr_t>(value);
        return static_cast<int32_t>(slot);
      }
      if (b.used < b.capacity) {
        b.slots[b.used] = reinterpret_cast<uintptr_t>(value);
        return static_cast<int32_t>(b.used++);
      }
    }
    return AddSlow(block, value);
  }
  // Gives back a slot of Add.
  void Remove(uint32_t block, uint32_t slot) noexcept {
    assert(block != 0 && block <= size_ && slot < blocks_[block - 1].used);
    Block& b = blocks_[block - 1];
    b.slots[slot] = b.freeHead;  // a free slot holds the next free one (1 + its index)
    b.freeHead = static_cast<uint16_t>(slot + 1);
  }

 private:
  struct Block {
    uintptr_t* slots;
    uint16_t used;      // slots ever taken, the first ones
    uint16_t capacity;  // at most kMostNodesInSegment
    uint16_t freeHead;  // 1 + the first free slot below `used`, 0 for none
  };
  static_assert(kMostNodesInSegment <= UINT16_MAX);
  int32_t AddSlow(uint32_t& block, void* value) noexcept;

  Block* blocks_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// What the region finds for a node of a tree (SegmentInfo::owner): the
// tree's side tables.
struct NodeSideTables {
  ProxySlots proxies;        // the DOM layer's object of a node (kHasProxy)
  NodeSideTable valueTexts;  // an attribute's value text node (kHasValueText)
};

}  // namespace tvx::engine::native
