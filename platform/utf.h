// UTF-8 <-> UTF-16 conversion, the project's own (the counterpart of the
// Windows code-page functions). Malformed sequences become U+FFFD, one per
// maximal ill-formed subpart, as the Unicode standard recommends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::platform {

// Number of UTF-16 units that `size` bytes of UTF-8 give.
size_t Utf8ToUtf16Length(const uint8_t* bytes, size_t size) noexcept;
// Converts into `out` (capacity units, no terminator written); returns the
// units written, or 0 when `capacity` is too small.
size_t Utf8ToUtf16(const uint8_t* bytes, size_t size, char16_t* out, size_t capacity) noexcept;
std::u16string Utf8ToUtf16(std::string_view bytes);
// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool IsValidUtf8(const uint8_t* bytes, size_t size) noexcept;

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf16ToUtf8(const char16_t* text);  // null gives ""
// True when every surrogate of the text is part of a high-low pair.
bool IsValidUtf16(std::u16string_view text) noexcept;

size_t Utf16Length(const char16_t* text) noexcept;

// True when the text holds a surrogate that is not half of a pair.
bool HasUnpairedSurrogate(std::u16string_view text) noexcept;  // units before the NUL; null gives 0

}  // namespace tvx::platform
