// Ownership of blocks from the C runtime's heap (malloc/strdup), which the
// library hands between layers and to callers.
#pragma once

#include <cstdlib>
#include <memory>

namespace tvx {

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

template <class T>
using HeapPtr = std::unique_ptr<T, FreeDeleter>;

}  // namespace tvx
