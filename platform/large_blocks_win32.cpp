/*
 * Uses VirtualAlloc, which reserves addresses and commits memory in one call for a block, in
 * separate calls for a range.
 */
#include <windows.h>

#include "platform/large_blocks.h"

namespace tvx::platform {

void* AllocateLargeBlock(size_t bytes) noexcept {
  return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreeLargeBlock(void* block, size_t) noexcept {
  // MEM_RELEASE requires size 0 and the exact address VirtualAlloc returned.
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

void* ReserveAddressSpace(size_t bytes) noexcept {
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

bool CommitPages(void* at, size_t bytes) noexcept {
  return ::VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void DecommitPages(void* at, size_t bytes) noexcept {
  ::VirtualFree(at, bytes, MEM_DECOMMIT);
}

}  // namespace tvx::platform
