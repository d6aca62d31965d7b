// NameTable: open addressing keyed by a 64-bit hash of the qualified name.
#include "libtarvex/engine/native/name_table.h"

#include <cstring>
#include <new>

#include "libtarvex/engine/native/allocation_fault.h"

namespace tvx::engine::native {

// Finds and stores interned names in a power-of-two array of slots. A hash masked to the capacity
// picks the first slot, and a collision walks on to the next, wrapping at the end. Find and Add
// both take the hash from the caller, so one call to Hash serves a lookup and the insertion after
// it. Add grows the array before it would pass half full, so a walk is sure to meet an empty slot
// and end.
uint64_t NameTable::Hash(std::string_view text) noexcept {
  // FNV-1a over 8 bytes at a time, then a final mix: names are short, and
  // one multiply per word keeps lookups cheap.
  uint64_t h = 0xcbf29ce484222325ull ^ text.size();
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  // At most 7 bytes are left and the rest of the word stays zero. The length in the seed keeps "a"
  // apart from "a" followed by a zero byte.
  std::memcpy(&tail, p, n);
  h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

const Name* NameTable::Find(std::string_view text, uint64_t hash) const noexcept {
  // Before the first Add, slots_ is null and must not be probed.
  if (size_ == 0) return nullptr;
  for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.name == nullptr) return nullptr;
    if (slot.hash == hash && slot.name->qname.view() == text) return slot.name;
  }
}

bool NameTable::Add(const Name* name, uint64_t hash) noexcept {
  // With 64 slots the 32nd name still fits (32 * 2 = 64); the 33rd gives 66 and doubles the table
  // to 128 first.
  if ((slots_ == nullptr || (size_ + 1) * 2 > mask_ + 1) && !Grow()) return false;
  size_t at = hash & mask_;
  while (slots_[at].name != nullptr) at = (at + 1) & mask_;
  slots_[at] = Slot{name, hash};
  ++size_;
  return true;
}

bool NameTable::Grow() noexcept {
  const size_t capacity = slots_ == nullptr ? 64 : (mask_ + 1) * 2;
  if (!AllocationAllowed()) return false;
  auto* slots = new (std::nothrow) Slot[capacity]();
  if (slots == nullptr) return false;
  const size_t mask = capacity - 1;
  // The stored hashes place each name again without reading its text. The old array is freed only
  // afterwards, so a failed allocation leaves the table intact.
  for (size_t i = 0; slots_ != nullptr && i <= mask_; ++i) {
    if (slots_[i].name == nullptr) continue;
    size_t at = slots_[i].hash & mask;
    while (slots[at].name != nullptr) at = (at + 1) & mask;
    slots[at] = slots_[i];
  }
  delete[] slots_;
  slots_ = slots;
  mask_ = mask;
  return true;
}

}  // namespace tvx::engine::native
