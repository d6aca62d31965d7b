/*
 * Takes memory from anonymous private mappings, which start zero-filled. A block is usable at
 * once, while a reserved range has no access until pages in it are committed. Committing and
 * decommitting replace whatever is mapped there, so `at` must be page-aligned and inside the
 * caller's own reservation.
 */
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

void* ReserveAddressSpace(size_t bytes) noexcept {
  void* range = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return range == MAP_FAILED ? nullptr : range;
}

bool CommitPages(void* at, size_t bytes) noexcept {
  // A fresh mapping in place of the reserved pages: readable, writable and
  // charged to the process only now.
  void* pages = ::mmap(at, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_POPULATE, -1, 0);
  return pages != MAP_FAILED;
}

// Inaccessible pages replace the old ones: their contents are lost, and a later commit starts from
// zeros.
void DecommitPages(void* at, size_t bytes) noexcept {
  ::mmap(at, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
}

}  // namespace tvx::platform
