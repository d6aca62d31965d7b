// Large blocks of memory straight from the operating system, for the chunks
// of a document tree: on Linux their pages are mapped in one call when the
// block is made (MAP_POPULATE), which costs a good deal less than one page
// fault per page while a large document is built. Zero-filled.
#pragma once

#include <cstddef>

namespace tvx::platform {

// At least `bytes` bytes, or null when memory is short.
void* AllocateLargeBlock(size_t bytes) noexcept;
// Gives back a block of AllocateLargeBlock with the same size.
void FreeLargeBlock(void* block, size_t bytes) noexcept;

// A range of `bytes` bytes of address space with no memory behind it (no
// access until committed), or null when the system refuses it. Kept until
// the process ends.
void* ReserveAddressSpace(size_t bytes) noexcept;
// Puts zero-filled memory behind [at, at + bytes) of a reservation, whole
// pages (on Linux mapped at once, as for AllocateLargeBlock); false when
// memory is short.
bool CommitPages(void* at, size_t bytes) noexcept;
// Gives the memory of committed pages back, keeping their addresses
// reserved.
void DecommitPages(void* at, size_t bytes) noexcept;

}  // namespace tvx::platform
