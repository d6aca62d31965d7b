// The serializer's output buffer, kept for the calling thread's next
// serialization once the text written into it is released: a buffer past
// the allocator's threshold for mapping comes fresh from the system each
// time otherwise, and first touching its pages costs about a third of
// writing a document into it. One buffer a thread is kept, up to
// kMaxKeptOutput bytes.
#pragma once

#include <cstddef>
#include <string>

#include "libtarvex/engine/engine.h"

namespace tvx::engine::native {

inline constexpr size_t kMaxKeptOutput = size_t{64} << 20;

// An empty string with the capacity of the buffer kept by this thread (none
// kept: a new empty string).
std::string TakeOutputBuffer() noexcept;

// The bytes as the text of a serialization; their buffer is kept when the
// last copy of the text goes. Throws std::bad_alloc (the bytes then freed).
SerializedText KeepOutputBuffer(std::string bytes);

}  // namespace tvx::engine::native
