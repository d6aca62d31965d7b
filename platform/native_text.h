// UTF-16 <-> native (UTF-8) text in fixed buffers, for the paths of the log
// dispatch that must not allocate.
#pragma once

#include <cstddef>

namespace tvx::platform {

// Native file names and values are at most this many bytes here.
inline constexpr size_t kNativeBufferBytes = 4096;

// UTF-16 to UTF-8 into `out` (capacity bytes, NUL written). False when it
// does not fit or `text` is null. Unpaired surrogates become U+FFFD.
bool ToNative(const char16_t* text, char* out, size_t capacity) noexcept;
// UTF-8 to UTF-16 into `out` (capacity units, NUL written). False when it
// does not fit.
bool FromNative(const char* text, char16_t* out, size_t capacity) noexcept;

}  // namespace tvx::platform
