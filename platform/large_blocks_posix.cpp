#include <sys/mman.h>

#include "platform/large_blocks.h"

namespace tvx::platform {

void* AllocateLargeBlock(size_t bytes) noexcept {
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void FreeLargeBlock(void* block, size_t bytes) noexcept {
  if (block != nullptr) ::munmap(block, bytes);
}

}  // namespace tvx::platform
