// A map from object addresses to small records: open addressing with linear
// probing, at most half full, so that an insertion, lookup or removal costs
// no heap call and no division (the detach and release of a node do several).
// A record pointer stays valid until the next Insert or Erase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace tvx::engine::detail {

template <class Key, class Value>
class PointerMap {
 public:
  PointerMap() noexcept = default;
  ~PointerMap() { delete[] slots_; }
  PointerMap(const PointerMap&) = delete;
  PointerMap& operator=(const PointerMap&) = delete;

  Value* Find(const Key* key) noexcept {
    if (size_ == 0) return nullptr;
    Slot& slot = slots_[SlotOf(key)];
    return slot.key != nullptr ? &slot.value : nullptr;
  }

  // The record of `key` (not null), added as Value{} when there was none
  // (second: added). Throws std::bad_alloc before any change.
  std::pair<Value*, bool> Insert(Key* key) {
    // One probe when the table keeps its size: the slot it ends at is the
    // key's, or the empty one the key goes to.
    size_t at = 0;
    if (slots_ != nullptr) {
      at = SlotOf(key);
      if (slots_[at].key != nullptr) return {&slots_[at].value, false};
    }
    if (slots_ == nullptr || (size_ + 1) * 2 > mask_ + 1) {
      Grow();
      at = SlotOf(key);
    }
    Slot& slot = slots_[at];
    slot.key = key;
    slot.value = Value{};
    ++size_;
    ++changes_;
    return {&slot.value, true};
  }

  // Nothing when there is no such key.
  void Erase(const Key* key) noexcept {
    if (size_ == 0) return;
    const size_t at = SlotOf(key);
    if (slots_[at].key != nullptr) EraseSlot(at);
  }
  // Removes the entry whose record this is (a pointer Find or Insert gave,
  // still valid).
  void EraseRecord(Value* value) noexcept {
    auto* slot = reinterpret_cast<Slot*>(reinterpret_cast<char*>(value) - offsetof(Slot, value));
    EraseSlot(static_cast<size_t>(slot - slots_));
  }

 private:
  void EraseSlot(size_t hole) noexcept {
    // Backward shift: a later entry of the run moves into the hole unless its
    // home slot lies between the hole and itself, so no probe run is cut.
    for (size_t j = (hole + 1) & mask_; slots_[j].key != nullptr; j = (j + 1) & mask_) {
      const size_t home = Hash(slots_[j].key) & mask_;
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole].key = nullptr;
    --size_;
    ++changes_;
  }

 public:
  // Counts the insertions and removals: a record pointer taken when it was
  // some value stays valid while it still is.
  uint64_t Changes() const noexcept { return changes_; }
  size_t Size() const noexcept { return size_; }
  bool Empty() const noexcept { return size_ == 0; }

  // Calls f(key) for every key, then forgets them all.
  template <class F>
  void Drain(F&& f) noexcept {
    for (size_t i = 0; size_ != 0 && i <= mask_; ++i) {
      if (slots_[i].key == nullptr) continue;
      f(slots_[i].key);
      slots_[i].key = nullptr;
      --size_;
      ++changes_;
    }
  }

 private:
  struct Slot {
    Key* key = nullptr;  // null: empty
    Value value{};
  };

  static size_t Hash(const Key* key) noexcept {
    // Addresses share their low bits; mix all of them in.
    uint64_t x = reinterpret_cast<uintptr_t>(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
  }

  // The slot of `key`, or the empty slot that ends its probe run.
  size_t SlotOf(const Key* key) const noexcept {
    size_t i = Hash(key) & mask_;
    while (slots_[i].key != nullptr && slots_[i].key != key) i = (i + 1) & mask_;
    return i;
  }

  void Grow() {
    const size_t capacity = slots_ == nullptr ? 16 : (mask_ + 1) * 2;
    Slot* fresh = new Slot[capacity];  // throws std::bad_alloc
    Slot* old = slots_;
    const size_t oldCapacity = old == nullptr ? 0 : mask_ + 1;
    slots_ = fresh;
    mask_ = capacity - 1;
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].key != nullptr) slots_[SlotOf(old[i].key)] = old[i];
    }
    delete[] old;
  }

  Slot* slots_ = nullptr;
  size_t mask_ = 0;  // capacity - 1, the capacity a power of two
  size_t size_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace tvx::engine::detail
