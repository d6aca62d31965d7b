// The records of a document's detached subtrees, by root: a PointerMap with
// the newest record kept beside it. A walk that detaches a child and
// releases its handle before the next (or drops each new node it made)
// then finds, adds and removes its record without hashing or probing.
// The same contract as PointerMap: a record pointer stays valid until the
// next Insert or Erase, and Changes() counts both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "libtarvex/engine/pointer_map.h"

namespace tvx::engine::detail {

template <class Key, class Value>
class RecentFirstMap {
 public:
  Value* Find(const Key* key) noexcept { return key == recentKey_ ? &recent_ : rest_.Find(key); }

  // As PointerMap::Insert. A new key takes the place beside the map when it
  // is free; a key is never in both.
  std::pair<Value*, bool> Insert(Key* key) {
    if (key == recentKey_) return {&recent_, false};
    if (recentKey_ != nullptr) return rest_.Insert(key);
    if (Value* kept = rest_.Find(key); kept != nullptr) return {kept, false};
    recentKey_ = key;
    recent_ = Value{};
    ++changes_;
    return {&recent_, true};
  }

  void Erase(const Key* key) noexcept {
    if (key == recentKey_) return ForgetRecent();
    rest_.Erase(key);
  }
  void EraseRecord(Value* value) noexcept {
    if (value == &recent_) return ForgetRecent();
    rest_.EraseRecord(value);
  }

  uint64_t Changes() const noexcept { return changes_ + rest_.Changes(); }
  size_t Size() const noexcept { return rest_.Size() + (recentKey_ != nullptr ? 1 : 0); }
  bool Empty() const noexcept { return Size() == 0; }

  template <class F>
  void Drain(F&& f) noexcept {
    if (recentKey_ != nullptr) {
      Key* key = recentKey_;
      ForgetRecent();
      f(key);
    }
    rest_.Drain(f);
  }

 private:
  void ForgetRecent() noexcept {
    recentKey_ = nullptr;
    ++changes_;
  }

  Key* recentKey_ = nullptr;  // null: the place is free
  Value recent_{};
  uint64_t changes_ = 0;
  PointerMap<Key, Value> rest_;
};

}  // namespace tvx::engine::detail
