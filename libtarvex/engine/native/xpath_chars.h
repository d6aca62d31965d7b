// Character classes and UTF-8 steps that the XPath lexer and the namespace
// list share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvx::engine::native::xpath {

inline bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// XML 1.0 NameStartChar and NameChar, without ':'.
bool IsNameStartChar(uint32_t c) noexcept;
bool IsNameChar(uint32_t c) noexcept;
// XML 1.0 Char.
bool IsXmlChar(uint32_t c) noexcept;

// The code point at `at` of well-formed UTF-8 and its length in bytes
// (U+FFFD and 1 past the end or at a malformed byte).
uint32_t CodePointAt(std::string_view s, size_t at, size_t& length) noexcept;

// The length of the NCName at `at` in bytes, 0 when none starts there.
size_t NCNameLength(std::string_view s, size_t at) noexcept;
inline bool IsNCName(std::string_view s) noexcept {
  return !s.empty() && NCNameLength(s, 0) == s.size();
}
bool IsXmlChars(std::string_view s) noexcept;

}  // namespace tvx::engine::native::xpath
