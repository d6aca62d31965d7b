// ByteToWideChar: UTF-8 bytes to a new NUL-terminated UTF-16 text. Malformed
// sequences become U+FFFD. Records use the unit "tarvex/tarvex".
#pragma once

#include <cstdint>

namespace tvx {

// The largest byte count converted (a 32-bit signed count).
inline constexpr uint64_t kMaxByteToWideBytes = 0x7FFFFFFFu;

// Stores a new text from malloc through pOutData (the caller frees it) and
// returns its length in UTF-16 units including the terminator; 0 on failure
// (an empty input included). pOutData is left as it was when the arguments
// or the size are refused, and set to null when a later step fails.
int64_t ByteToWideChar(const uint8_t* pByteDeta, uint64_t byteSize, char16_t** pOutData) noexcept;

}  // namespace tvx
