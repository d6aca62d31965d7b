#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "platform/large_copy.h"

namespace tvx::platform {

void CopyIntoNewBuffer(void* to, const void* from, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Below two huge pages the advice gains little.
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (bytes >= 2 * kHugePage) {
    const auto begin = reinterpret_cast<uintptr_t>(to);
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    // Advice only: where it is refused, the copy goes on the same way.
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
  std::memcpy(to, from, bytes);
}

}  // namespace tvx::platform
