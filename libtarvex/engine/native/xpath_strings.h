// The string functions' work on UTF-8 text, counted in characters (code
// points), as XPath counts them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvx::engine::native::xpath {

size_t CodePointCount(std::string_view s) noexcept;
// The characters at 1-based positions p with first <= p < end.
std::string Substring(std::string_view s, double first, double end);
std::string NormalizeSpace(std::string_view s);
std::string Translate(std::string_view s, std::string_view from, std::string_view to);
inline char AsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace tvx::engine::native::xpath
