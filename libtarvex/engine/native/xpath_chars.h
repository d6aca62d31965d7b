// The characters of XPath expressions: blanks, digits and NCNames over
// UTF-8, on the XML 1.0 classes of the parser (char_classes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvx::engine::native::xpath {

inline bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The code point at `at` and its length in bytes (U+FFFD and 1 past the
// end or at bytes that are no UTF-8).
uint32_t CodePointAt(std::string_view s, size_t at, size_t& length) noexcept;
// NameStartChar and NameChar, without ':'.
bool IsNameStartChar(uint32_t c) noexcept;
bool IsNameChar(uint32_t c) noexcept;

// The length of the NCName at `at` in bytes, 0 when none starts there.
size_t NCNameLength(std::string_view s, size_t at) noexcept;

}  // namespace tvx::engine::native::xpath
