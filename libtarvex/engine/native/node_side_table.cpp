/*
 * Grows, fills and frees the two stores that keep pointers beside a tree's nodes. In
 * NodeSideTable, Set calls Grow before the table would pass half full, so a probe always meets an
 * empty slot and ends, and Erase closes the gap it makes instead of marking it. ProxySlots comes
 * to AddSlow when a segment has no block yet or its block is full. Both ask AllocationAllowed
 * before allocating, and a failure leaves the stored entries as they were.
 */
#include "libtarvex/engine/native/node_side_table.h"

#include <cstdlib>

#include "libtarvex/engine/native/allocation_fault.h"

namespace tvx::engine::native {

NodeSideTable::~NodeSideTable() { std::free(slots_); }

bool NodeSideTable::Set(TreeRef key, void* value) noexcept {
  if (slots_ != nullptr) {
    size_t i = Home(key);
    for (; slots_[i].key != 0; i = (i + 1) & mask_) {
      if (slots_[i].key == key) {
        slots_[i].value = value;
        return true;
      }
    }
    // With 16 slots the eighth entry still fits (8 * 2 <= 16), and the ninth makes the table grow.
    if ((size_ + 1) * 2 <= mask_ + 1) {
      slots_[i] = Slot{key, value};
      ++size_;
      return true;
    }
  }
  if (!Grow()) return false;
  // Grow has moved the entries and changed the mask, so the slot found above no longer counts.
  size_t i = Home(key);
  while (slots_[i].key != 0) i = (i + 1) & mask_;
  slots_[i] = Slot{key, value};
  ++size_;
  return true;
}

void NodeSideTable::Erase(TreeRef key) noexcept {
  if (slots_ == nullptr) return;
  size_t hole = Home(key);
  while (slots_[hole].key != key) {
    if (slots_[hole].key == 0) return;
    hole = (hole + 1) & mask_;
  }
  // Backward shift: a later entry of the run moves into the hole unless its
  // home lies between the hole and itself, so that no probe run is cut.
  for (size_t j = (hole + 1) & mask_; slots_[j].key != 0; j = (j + 1) & mask_) {
    const size_t home = Home(slots_[j].key);
    // The second form is for a run that wraps round the end: with the hole at 14 and j at 1, home
    // 15 stays and home 13 moves.
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole].key = 0;
  --size_;
}

bool NodeSideTable::Grow() noexcept {
  if (!AllocationAllowed()) return false;
  const size_t capacity = slots_ == nullptr ? 16 : (mask_ + 1) * 2;
  // Zeroed memory is a table of empty slots, as key 0 means empty.
  auto* fresh = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
  if (fresh == nullptr) return false;
  Slot* old = slots_;
  const size_t oldCapacity = old == nullptr ? 0 : mask_ + 1;
  slots_ = fresh;
  mask_ = capacity - 1;
  // Home uses both bits_ and mask_, so both must fit the new capacity before the entries are
  // placed again.
  bits_ = 0;
  while ((size_t{1} << bits_) < capacity) ++bits_;
  for (size_t k = 0; k < oldCapacity; ++k) {
    if (old[k].key == 0) continue;
    size_t i = Home(old[k].key);
    while (slots_[i].key != 0) i = (i + 1) & mask_;
    slots_[i] = old[k];
  }
  std::free(old);
  return true;
}

ProxySlots::~ProxySlots() {
  for (uint32_t i = 0; i < size_; ++i) std::free(blocks_[i].slots);
  std::free(blocks_);
}

int32_t ProxySlots::AddSlow(uint32_t& block, void* value) noexcept {
  if (block == 0) {
    if (size_ == capacity_) {
      if (!AllocationAllowed()) return -1;
      const uint32_t more = capacity_ == 0 ? 8 : capacity_ * 2;
      auto* grown = static_cast<Block*>(std::realloc(blocks_, sizeof(Block) * more));
      if (grown == nullptr) return -1;
      blocks_ = grown;
      capacity_ = more;
    }
    blocks_[size_] = Block{};
    // Block numbers are 1 + the index, since 0 means that the segment has no block.
    block = ++size_;
  }
  Block& b = blocks_[block - 1];
  assert(b.freeHead == 0 && b.used == b.capacity);
  assert(b.capacity < kMostNodesInSegment);
  if (!AllocationAllowed()) return -1;
  const uint32_t more = b.capacity == 0 ? 16u : b.capacity * 2u < kMostNodesInSegment ? b.capacity * 2u : kMostNodesInSegment;
  // When realloc fails the old array stays valid and still belongs to the block, so b.slots is
  // replaced only on success.
  auto* grown = static_cast<uintptr_t*>(std::realloc(b.slots, sizeof(uintptr_t) * more));
  if (grown == nullptr) return -1;
  b.slots = grown;
  b.capacity = static_cast<uint16_t>(more);
  b.slots[b.used] = reinterpret_cast<uintptr_t>(value);
  return static_cast<int32_t>(b.used++);
}

}  // namespace tvx::engine::native
