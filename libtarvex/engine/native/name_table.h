// A hash set of the interned names of one tree: open addressing with
// linear probing, at most half full. The Names themselves live in the
// tree's string store; the table only finds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

class NameTable {
 public:
  NameTable() noexcept = default;
  ~NameTable() { delete[] slots_; }
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  static uint64_t Hash(std::string_view text) noexcept;

  // The name whose qname is `text` (hash: Hash(text)), or null.
  const Name* Find(std::string_view text, uint64_t hash) const noexcept;
  // Adds a name not yet in the table; false when memory is short (the
  // table unchanged).
  bool Add(const Name* name, uint64_t hash) noexcept;

 private:
  struct Slot {
    const Name* name;
    uint64_t hash;
  };
  bool Grow() noexcept;

  Slot* slots_ = nullptr;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace tvx::engine::native
