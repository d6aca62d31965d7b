/*
 * Copies with plain memcpy, so the buffers must not overlap.
 */
#include <cstring>

#include "platform/large_copy.h"

namespace tvx::platform {

void CopyIntoNewBuffer(void* to, const void* from, size_t bytes) noexcept { std::memcpy(to, from, bytes); }

}  // namespace tvx::platform
