// Copies into a large buffer the caller has just allocated for it. On Linux
// the whole 2 MiB pages inside the buffer are first marked for huge pages:
// a new buffer's pages are otherwise faulted in one 4 KiB page at a time
// as the copy first touches them, which costs several times the copy
// itself (a 32 MiB copy into new memory: about 20 ms against 4 ms). Only
// pages that lie wholly inside the buffer are marked, and every one of them
// is written, so no memory outside the caller's buffer is touched or held.
#pragma once

#include <cstddef>

namespace tvx::platform {

// memcpy(to, from, bytes), with the advice above for large copies.
void CopyIntoNewBuffer(void* to, const void* from, size_t bytes) noexcept;

}  // namespace tvx::platform
